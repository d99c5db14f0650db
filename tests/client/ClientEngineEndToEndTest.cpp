// The client over the real engine and the simulated head on a loopback TCP connection: the
// settings transfer of a complete settings document with the RF test before the emission, the
// noise floors, the settings document read from the head's file store, a histogram of
// readings in the units the client set, analogue and leak scans run to their end or stopped on
// the way, a time-out and a lost connection. SorellCliTest.cpp works the same chain through
// the sorell-cli program.
#include <chrono>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "app/core/SorellInstrument.h"
#include "client/SettingsDocument.h"
#include "client/VEXOConnector.h"
#include "client/vexoClient.h"
#include "engine/CommandCodes.h"
#include "engine/MassControl.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/NumberText.h"
#include "foundation/xmlDocument.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReplyRecorder.h"
#include "tools/headsim/HeadSimulator.h"

using namespace std::chrono_literals;

namespace {

class ClientEngineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sim.ListenTcp(0)) << Sim.ErrorString().toStdString();
        Engine.Config.ConnectionType = 1;
        Engine.Host = QStringLiteral("127.0.0.1");
        Engine.Port = Sim.TcpPort();
        Engine.EngineLog().Sink = [this](const QString& line, int) { EngineLog.append(line); };
        Connector.AutoSeize = true;
        Connector.SetInstrument(&Instrument);
    }

    // Waits until the connector has nothing queued or in flight.
    bool Drained(std::chrono::milliseconds timeout = 30s) {
        return testsupport::WaitUntil([this] { return !Connector.Seized() && !Connector.Seizing; }, timeout);
    }

    // The RF test that guards the emission needs the RF frequency; the simulated head's is the
    // built-in settings document's.
    void SwitchEmissionOn() {
        Connector.SendCommand("SET RF_FREQ 2.1288", 30);
        Connector.SetEmission(1, 86);
        ASSERT_TRUE(Drained());
        ASSERT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());
        ASSERT_TRUE(Sim.State().EmissionOn);
        Connector.Replies.clear();
    }

    void SelectDefaults() {
        document.Load(QDir(qEnvironmentVariable("SORELL_SOURCE_DIR"))
                          .filePath("tests/client/fixtures/settings-full.xml"));
        ASSERT_TRUE(LoadInstrumentSettingsLists(document, Instrument, defaults));
        Instrument.Load(document.Root()->NodeByName("Instrument"));
        SelectDefaultSettings(Connector, defaults);
    }

    THeadlessUiHooks Ui;
    TScopedUiHooks UiScope{Ui};
    headsim::HeadSimulator Sim{3};
    TVexoConnection Engine;
    TSorellInstrument Instrument{Engine};
    TReplyRecorder Connector;
    TxmlDocument document;
    TDefaultSettings defaults;
    QStringList EngineLog;
};

}  // namespace

TEST_F(ClientEngineEndToEnd, SettingsTransferFromTheFullDocumentSwitchesTheEmissionOn) {
    SelectDefaults();
    Connector.TransferSettings();
    ASSERT_TRUE(Drained());
    // A transfer stops at its first failure, so every command of it must have been answered.
    EXPECT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());
    EXPECT_TRUE(Connector.LastError.isEmpty()) << Connector.LastError.toStdString();
    EXPECT_EQ(Connector.Replies.last().Contents, "READ FIL_MONITOR")
        << TReplyRecorder::Describe(Connector.Replies);
    // The emission went on only after the head's RF stage passed its test.
    EXPECT_EQ(Engine.Head.RFTestStatus, rstsOK);
    EXPECT_TRUE(Sim.State().EmissionOn);
    EXPECT_TRUE(Instrument.EmissionIsOn());
    EXPECT_EQ(Sim.State().Filament, 1);
    EXPECT_EQ(Sim.Model().TgdDecimation(), 8000);
    EXPECT_GT(Instrument.EmissionCurrent(), 1.0);
    EXPECT_TRUE(Instrument.InstrumentStatusOK());
    EXPECT_EQ(Instrument.Serial_Number(), "VX200-0427") << "the document's, kept";
    EXPECT_EQ(Instrument.CurrentCommand(), nullptr);
    EXPECT_FALSE(Instrument.Busy());

    // The DAC alignment arrived whole, both ranges read, and tunes the head: mass 28 is a row of
    // the document's full-range table (RF 8764.20).
    const TMassControl& mass = Engine.MassControl();
    // The engine takes the parameters without the line break that ends the table.
    EXPECT_EQ(mass.OriginalDacAlignment, defaults.RFSettings->DACAlignment.AsString().trimmed());
    EXPECT_GE(mass.DacTableLow.Count, 6);
    EXPECT_GE(mass.DacTableHigh.Count, 8);
    Connector.SendCommand("SET MASS 28", 30);
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(Connector.Replies.last().OK) << Connector.Replies.last().Response.toStdString();
    EXPECT_EQ(Sim.State().Dacs[3], 8764);
}

TEST_F(ClientEngineEndToEnd, TheNoiseFloorsReachTheInstrumentModel) {
    SwitchEmissionOn();
    Connector.ReadFloors();
    ASSERT_TRUE(Drained());
    ASSERT_EQ(Connector.Replies.last().Contents, "READ FLOORS");
    ASSERT_TRUE(Connector.Replies.last().OK) << Connector.Replies.last().Response.toStdString();
    const QStringList fields = Connector.Replies.last().Response.split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 3) << Connector.Replies.last().Response.toStdString();
    double floor = 0, overflow = 0, range = 0;
    ASSERT_TRUE(TryStrToFloat(fields[0], floor, TransportFormat()));
    ASSERT_TRUE(TryStrToFloat(fields[1], overflow, TransportFormat()));
    ASSERT_TRUE(TryStrToFloat(fields[2], range, TransportFormat()));
    EXPECT_LT(floor, overflow);
    EXPECT_GT(range, 0);
    EXPECT_DOUBLE_EQ(Instrument.NoiseFloorValue(), floor);
    EXPECT_DOUBLE_EQ(Instrument.NoiseRange(), range);
    EXPECT_DOUBLE_EQ(Instrument.OverflowValue(), overflow - (overflow - floor) / 10000000.0);
}

TEST_F(ClientEngineEndToEnd, TheSettingsDocumentComesFromTheHeadFileStore) {
    // As the main window asks the head for its settings when no other source has them.
    Connector.SendCommand("read fat", 30);
    Connector.SendCommand("read file settings\\settings.xml", 300);
    ASSERT_TRUE(Drained(60s));
    ASSERT_EQ(Connector.Replies.size(), 2) << TReplyRecorder::Describe(Connector.Replies);
    EXPECT_TRUE(Connector.Replies[0].OK) << Connector.Replies[0].Response.toStdString();
    const auto& file = Connector.Replies[1];
    ASSERT_TRUE(file.OK) << file.Response.toStdString();

    QFile stored(QDir(qEnvironmentVariable("SORELL_SOURCE_DIR")).filePath("tools/headsim/settings.xml"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.Response, QString::fromUtf8(stored.readAll()));

    TxmlDocument fromHead;
    fromHead.LoadFromString(file.Response);
    TDefaultSettings headDefaults;
    ASSERT_TRUE(LoadInstrumentSettingsLists(fromHead, Instrument, headDefaults));
    ASSERT_NE(headDefaults.RFSettings, nullptr);
    EXPECT_EQ(headDefaults.RFSettings->GroupName, "Simulator");
}

TEST_F(ClientEngineEndToEnd, AHistogramOfReadAMPReadingsComesBackInOrder) {
    Connector.SetUnits(iuAmps);
    SwitchEmissionOn();
    for (int mass = 10; mass <= 50; ++mass)
        Connector.ReadAMP(mass, false, mass);
    ASSERT_TRUE(Drained());
    ASSERT_EQ(Connector.Replies.size(), 41) << TReplyRecorder::Describe(Connector.Replies);
    for (int i = 0; i < 41; ++i) {
        const auto& reply = Connector.Replies[i];
        SCOPED_TRACE(reply.Contents.toStdString());
        EXPECT_TRUE(reply.OK);
        EXPECT_EQ(reply.Index, 10 + i);
        EXPECT_EQ(reply.Contents, "READ ELECTROMETER " + QString::number(10 + i));
        double value = 0;
        EXPECT_TRUE(TryStrToFloat(reply.Response, value, TransportFormat())) << reply.Response.toStdString();
    }
    double last = 0;
    ASSERT_TRUE(TryStrToFloat(Connector.Replies.last().Response, last, TransportFormat()));
    EXPECT_DOUBLE_EQ(Instrument.LastReading(), last);
}

TEST_F(ClientEngineEndToEnd, ReadingsComeInTheUnitsTheClientSet) {
    SwitchEmissionOn();
    const auto readAt28 = [this](TVexoUnits units) {
        Connector.SetUnits(units);
        Connector.ReadAMP(28, false, 0);
        EXPECT_TRUE(Drained());
        EXPECT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());
        return Instrument.LastReading();
    };
    // The same ion current in pressure units and in amperes: the engine's ampere figure is its
    // pressure figure times 1000. The head's reading noise is far below the tolerance.
    const double pressure = readAt28(iuPressure);
    const double amps = readAt28(iuAmps);
    ASSERT_GT(pressure, 0);
    EXPECT_NEAR(amps / pressure, 1000.0, 0.1) << pressure << " " << amps;
}

TEST_F(ClientEngineEndToEnd, AnAnalogueScanStreamsItsReadingsAndEnds) {
    struct Case {
        const char* name;
        double start, stop, increment;
        int bufferSize;
        int points;
    };
    const Case cases[] = {
        {"each reading at once", 1, 5, 1, 0, 5},
        // Blocks of several replies in one hand-over, the last one short.
        {"in blocks of seven", 10, 12, 0.1, 7, 21},
    };
    SwitchEmissionOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connector.Replies.clear();
        TVEXOCommand* scan = Connector.StartASCAN(c.start, c.stop, c.increment, c.bufferSize);
        ASSERT_TRUE(Drained(60s));
        ASSERT_EQ(Connector.Replies.size(), c.points + 2) << TReplyRecorder::Describe(Connector.Replies);
        for (const auto& reply : Connector.Replies) {
            EXPECT_TRUE(reply.OK) << reply.Response.toStdString();
            EXPECT_EQ(reply.Contents, Connector.Replies[0].Contents);
        }
        EXPECT_EQ(Connector.Replies[0].Response, "OK, starting scan");
        EXPECT_FALSE(Connector.Replies[0].Finished) << "the first reply only starts the scan";
        EXPECT_TRUE(scan->AScanStarted);
        for (int i = 1; i <= c.points; ++i) {
            double value = 0;
            EXPECT_TRUE(TryStrToFloat(Connector.Replies[i].Response, value, TransportFormat()))
                << "reading " << i << ": " << Connector.Replies[i].Response.toStdString();
            EXPECT_FALSE(Connector.Replies[i].Finished);
        }
        EXPECT_EQ(Connector.Replies.last().Response, "Finished");
        EXPECT_TRUE(Connector.Replies.last().Finished);
        EXPECT_EQ(Instrument.CurrentCommand(), nullptr);
        EXPECT_TRUE(Connector.Failures().isEmpty());
    }
}

TEST_F(ClientEngineEndToEnd, AScanStoppedOnTheWayEndsCleanlyAndTheNextCommandWorks) {
    struct Case {
        const char* name;
        double start, stop, increment;
        int readingsBeforeStop;
    };
    const Case cases[] = {
        {"analogue scan as it starts", 1, 200, 0.1, 0},
        {"analogue scan on the way", 1, 200, 0.1, 5},
        {"leak scan", 28, 28, 0, 5},
    };
    SwitchEmissionOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connector.Replies.clear();
        Connector.StartASCAN(c.start, c.stop, c.increment, 0);
        // The start reply, then the readings the case waits for.
        ASSERT_TRUE(
            testsupport::WaitUntil([&] { return Connector.Replies.size() >= 1 + c.readingsBeforeStop; }, 30s))
            << TReplyRecorder::Describe(Connector.Replies);
        // As a scan window's Stop does: the scan is dropped, and STOP goes out at once.
        Connector.AbortAll();
        const qsizetype scanReplies = Connector.Replies.size();
        Connector.StopASCAN();
        ASSERT_TRUE(Drained());
        ASSERT_EQ(Connector.Replies.size(), scanReplies + 1) << TReplyRecorder::Describe(Connector.Replies);
        EXPECT_EQ(Connector.Replies.last().Contents, "STOP");
        EXPECT_TRUE(Connector.Replies.last().OK) << Connector.Replies.last().Response.toStdString();
        for (qsizetype i = 0; i < scanReplies; ++i)
            EXPECT_FALSE(Connector.Replies[i].Finished) << "the scan was stopped before its end";
        // The engine has nothing more of the scan to send.
        ASSERT_TRUE(testsupport::WaitUntil(
            [this] { return !Engine.InCommand && Engine.Commands().Count() == 0; }, 30s));
        EXPECT_FALSE(Engine.Commands().AScanStopped);

        Connector.SendCommand("READ TEMP", 30);
        ASSERT_TRUE(Drained());
        ASSERT_EQ(Connector.Replies.size(), scanReplies + 2) << TReplyRecorder::Describe(Connector.Replies);
        EXPECT_EQ(Connector.Replies.last().Contents, "READ TEMP");
        EXPECT_TRUE(Connector.Replies.last().OK);
        EXPECT_EQ(Connector.Replies.last().Response, "32.5");
        EXPECT_EQ(Instrument.CurrentCommand(), nullptr);
        EXPECT_FALSE(Instrument.Busy());
    }
}

TEST_F(ClientEngineEndToEnd, ASilentEngineTimesOutAndALateReplyIsNotMistakenForTheNext) {
    Connector.ReadID();  // connects
    ASSERT_TRUE(Drained());
    Sim.SetReplyLatency(2500);
    Connector.Replies.clear();
    Connector.SendCommandEx("READ TEMP", ckUnknown, 0, 1);
    ASSERT_TRUE(Drained(10s));
    ASSERT_EQ(Connector.Replies.size(), 1);
    EXPECT_FALSE(Connector.Replies[0].OK);
    EXPECT_EQ(Connector.Replies[0].Response, "!Time out");
    // The engine still answers that command; its reply must find nobody waiting.
    Sim.SetReplyLatency(0);
    ASSERT_TRUE(
        testsupport::WaitUntil([this] { return !Engine.InCommand && Engine.Commands().Count() == 0; }, 10s));
    testsupport::ProcessEventsFor(100ms);
    EXPECT_EQ(Connector.Replies.size(), 1);
    Connector.SendCommand("READ RF_TEMP", 30);
    ASSERT_TRUE(Drained());
    ASSERT_EQ(Connector.Replies.size(), 2);
    EXPECT_EQ(Connector.Replies[1].Response, "45.00 1");
}

TEST_F(ClientEngineEndToEnd, ALostConnectionFailsTheCommandAndTheNextOneReconnects) {
    Connector.ReadID();
    ASSERT_TRUE(Drained());
    Connector.Replies.clear();
    Sim.FailNextReply(vexo::opReadTemp, headsim::HeadFault::Disconnect());
    Connector.SendCommand("READ TEMP", 30);
    Connector.SendCommand("READ RF_TEMP", 30);
    ASSERT_TRUE(Drained());
    ASSERT_EQ(Connector.Replies.size(), 1) << "the failure aborted the rest of the queue";
    EXPECT_FALSE(Connector.Replies[0].OK);
    EXPECT_TRUE(Connector.Replies[0].Response.startsWith('!'));
    EXPECT_FALSE(Instrument.Busy());

    Connector.SendCommand("READ RF_TEMP", 30);
    ASSERT_TRUE(Drained());
    ASSERT_EQ(Connector.Replies.size(), 2);
    EXPECT_TRUE(Connector.Replies[1].OK) << Connector.Replies[1].Response.toStdString();
    EXPECT_EQ(Connector.Replies[1].Response, "45.00 1");
}
