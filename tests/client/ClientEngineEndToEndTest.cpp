// The client over the real engine and the simulated head on a loopback TCP connection: the
// settings transfer of a complete settings document, emission, a histogram of readings, an
// analogue scan with a stop in the middle, a time-out and a lost connection; and the same work
// through the sorell-cli program.
#include <chrono>
#include <memory>

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include "client/SettingsDocument.h"
#include "client/VEXOConnector.h"
#include "client/vexoClient.h"
#include "engine/CommandCodes.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/NumberText.h"
#include "foundation/xmlDocument.h"
#include "tests/support/EventLoop.h"
#include "tools/engineclient/EngineInstrument.h"
#include "tools/headsim/HeadSimulator.h"

using namespace std::chrono_literals;

namespace {

// A connector that keeps what came back for each of its commands.
class TEndToEndConnector : public TVEXOConnector {
public:
    struct TReply {
        QString Contents;
        QString Response;
        bool OK;
        bool Finished;
        int Index;
    };
    QList<TReply> Replies;

    void OwnCommandSucceeded(TVEXOCommand* Command) override {
        Replies.append({Command->Contents, Command->Response(), true, Command->Finished, Command->Index});
    }
    void OwnCommandFailed(TVEXOCommand* Command) override {
        Replies.append({Command->Contents, Command->Response(), false, Command->Finished, Command->Index});
        TVEXOConnector::OwnCommandFailed(Command);
    }

    QList<TReply> Failures() const {
        QList<TReply> failed;
        for (const TReply& r : Replies) {
            if (!r.OK)
                failed.append(r);
        }
        return failed;
    }
};

QString Describe(const QList<TEndToEndConnector::TReply>& replies) {
    QStringList lines;
    for (const auto& r : replies)
        lines << r.Contents.left(40) + " -> " + r.Response;
    return lines.join('\n');
}

class ClientEngineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sim.ListenTcp(0)) << Sim.ErrorString().toStdString();
        Engine.Config.ConnectionType = 1;
        Engine.Host = QStringLiteral("127.0.0.1");
        Engine.Port = Sim.TcpPort();
        // The engine's RF test is a later piece of work; without it the emission guard stays shut.
        Engine.UseRFTest = false;
        Engine.EngineLog().Sink = [this](const QString& line, int) { EngineLog.append(line); };
        Connector.AutoSeize = true;
        Connector.SetInstrument(&Instrument);
    }

    // Waits until the connector has nothing queued or in flight.
    bool Drained(std::chrono::milliseconds timeout = 30s) {
        return testsupport::WaitUntil([this] { return !Connector.Seized() && !Connector.Seizing; }, timeout);
    }

    void SelectDefaults() {
        document.Load(QDir(qEnvironmentVariable("SORELL_SOURCE_DIR"))
                          .filePath("tests/client/fixtures/settings-full.xml"));
        ASSERT_TRUE(LoadInstrumentSettingsLists(document, Instrument, defaults));
        Instrument.Load(document.Root()->NodeByName("Instrument"));
        Connector.SetByIndex(4, defaults.RFSettings->GroupName);
        Connector.SetByIndex(3, defaults.LensSettings->GroupName);
        Connector.SetByIndex(2, defaults.InletSettings->GroupName);
        Connector.SetByIndex(1, defaults.AmpSettings->GroupName);
        Connector.RFSettingsName = defaults.RFSettings->Description;
        Connector.LensSettingsName = defaults.LensSettings->Description;
        Connector.InletSettingsName = defaults.InletSettings->Description;
        Connector.AmpSettingsName = defaults.AmpSettings->Description;
    }

    THeadlessUiHooks Ui;
    TScopedUiHooks UiScope{Ui};
    headsim::HeadSimulator Sim{3};
    TVexoConnection Engine;
    TEngineInstrument Instrument{Engine};
    TEndToEndConnector Connector;
    TxmlDocument document;
    TDefaultSettings defaults;
    QStringList EngineLog;
};

}  // namespace

// What the engine answers for a command whose engine side is not built yet.
const QString NotBuiltInTheEngine = QStringLiteral("!Error: unknown command");

TEST_F(ClientEngineEndToEnd, SettingsTransferFromTheFullDocumentSwitchesTheEmissionOn) {
    SelectDefaults();
    Connector.TransferSettings();
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(Sim.State().EmissionOn);
    EXPECT_TRUE(Instrument.EmissionIsOn);
    EXPECT_EQ(Sim.State().Filament, 1);
    EXPECT_EQ(Sim.Model().TgdDecimation(), 8000);
    EXPECT_GT(Instrument.EmissionCurrent, 1.0);
    EXPECT_TRUE(Instrument.InstrumentStatusOK);
    EXPECT_EQ(Instrument.Serial_Number, "VX200-0427") << "the document's, kept";
    // A transfer stops at its first failure; the only failures allowed are commands the
    // engine does not carry out yet, and nothing behind a failure may have gone out.
    const auto failures = Connector.Failures();
    ASSERT_LE(failures.size(), 1) << Describe(failures).toStdString();
    if (!failures.isEmpty()) {
        EXPECT_EQ(failures[0].Response, NotBuiltInTheEngine);
        EXPECT_EQ(Connector.Replies.last().Contents, failures[0].Contents);
        EXPECT_EQ(Connector.LastError, NotBuiltInTheEngine);
    }
    EXPECT_EQ(Instrument.CurrentCommand(), nullptr);
    EXPECT_FALSE(Instrument.Busy());
}

TEST_F(ClientEngineEndToEnd, AHistogramOfReadAMPReadingsComesBackInOrder) {
    Connector.SetUnits(iuAmps);
    Connector.SetEmission(1, 86);
    ASSERT_TRUE(Drained());
    ASSERT_TRUE(Connector.Failures().isEmpty()) << Describe(Connector.Failures()).toStdString();
    Connector.Replies.clear();
    for (int mass = 10; mass <= 50; ++mass)
        Connector.ReadAMP(mass, false, mass);
    ASSERT_TRUE(Drained());
    ASSERT_EQ(Connector.Replies.size(), 41) << Describe(Connector.Replies).toStdString();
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
    EXPECT_DOUBLE_EQ(Instrument.LastReading, last);
}

TEST_F(ClientEngineEndToEnd, AnAnalogueScanStartsStreamsAndEnds) {
    Connector.SetEmission(1, 86);
    ASSERT_TRUE(Drained());
    Connector.Replies.clear();
    TVEXOCommand* scan = Connector.StartASCAN(1, 5, 1, 0);
    ASSERT_TRUE(Drained());
    ASSERT_GE(Connector.Replies.size(), 2) << Describe(Connector.Replies).toStdString();
    EXPECT_TRUE(Connector.Replies[0].OK);
    EXPECT_FALSE(Connector.Replies[0].Finished) << "the first reply only starts the scan";
    EXPECT_TRUE(scan->AScanStarted);
    for (int i = 1; i + 1 < Connector.Replies.size(); ++i) {
        double value = 0;
        EXPECT_TRUE(TryStrToFloat(Connector.Replies[i].Response, value, TransportFormat()))
            << "every reply in between is a reading";
    }
    const auto& end = Connector.Replies.last();
    EXPECT_TRUE(end.Finished);
    // The engine ends a scan with "Finished"; the client's finishing rule reads it in upper case.
    EXPECT_TRUE((end.OK && end.Response.toUpper() == "FINISHED") ||
                (!end.OK && end.Response == NotBuiltInTheEngine))
        << end.Response.toStdString();
    EXPECT_EQ(Instrument.CurrentCommand(), nullptr);
}

TEST_F(ClientEngineEndToEnd, AScanStoppedInTheMiddleLeavesTheInstrumentToTheStop) {
    Connector.SetEmission(1, 86);
    ASSERT_TRUE(Drained());
    Connector.Replies.clear();
    TVEXOCommand* stop = nullptr;
    TVEXOCommand* scan = Connector.StartASCAN(1, 200, 0.1, 0);
    // The user presses Stop as the scan starts: the scan is dropped and STOP goes out at once.
    TEndToEndConnector* connector = &Connector;
    struct TStopper : TVEXOConnector {
        std::function<void(TVEXOCommand*)> OnStart;
        void CommandSucceeded(TVEXOCommand* Command) override {
            if (OnStart)
                OnStart(Command);
        }
    } stopper;
    stopper.OnStart = [&](TVEXOCommand* command) {
        if (command != scan || stop != nullptr)
            return;
        connector->AbortAll();
        stop = connector->StopASCAN();
    };
    stopper.SetInstrument(&Instrument);
    ASSERT_TRUE(Drained());
    ASSERT_NE(stop, nullptr) << Describe(Connector.Replies).toStdString();
    ASSERT_EQ(Connector.Replies.size(), 2) << Describe(Connector.Replies).toStdString();
    EXPECT_EQ(Connector.Replies[0].Contents, "ASCAN 1.000 200.000 0.100 0");
    EXPECT_EQ(Connector.Replies[1].Contents, "STOP");
    EXPECT_TRUE(Connector.Replies[1].OK) << Connector.Replies[1].Response.toStdString();
    // Whatever the engine still sent for the dropped scan came with the scan's identifier.
    testsupport::ProcessEventsFor(300ms);
    EXPECT_EQ(Connector.Replies.size(), 2);
    EXPECT_EQ(Instrument.CurrentCommand(), nullptr);
    EXPECT_FALSE(Instrument.Busy());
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
