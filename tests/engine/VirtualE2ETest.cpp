// The virtual instrument end to end: the client stack over the engine in virtual mode, as the
// program's windows work it (settings from the virtual head's file store, a histogram, an
// analogue scan and a leak scan), and the same scans through the built sorell-cli --virtual.
#include <algorithm>
#include <chrono>
#include <csignal>

#include <QProcess>

#include <gtest/gtest.h>

#include "app/core/SorellInstrument.h"
#include "client/SettingsDocument.h"
#include "client/VEXOConnector.h"
#include "client/vexoClient.h"
#include "data/Studies.h"
#include "engine/VirtualInstrument.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/NumberText.h"
#include "foundation/xmlDocument.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReplyRecorder.h"

using namespace std::chrono_literals;

namespace {

// The shipped spectrum's intensity nearest a mass, as the virtual instrument reads it.
double Stored(TVexoConnection& Engine, double Mass) {
    TVirtualInstrument& simulated = Engine.VirtualInstrument();
    simulated.LoadVirtualScan();
    const TPeak* peak =
        simulated.VirtualScan->ClosestPeakForMass(Mass, TVirtualInstrument::NearestPointWindow);
    return peak ? std::max(peak->Intensity(), TVirtualInstrument::ReadingFloor)
                : TVirtualInstrument::ReadingFloor;
}

double Number(const QString& Text) {
    double value = 0;
    EXPECT_TRUE(TryStrToFloat(Text, value, TransportFormat())) << Text.toStdString();
    return value;
}

// The replies of the virtual instrument, and the readings among them.
class TVirtualConnector : public TReplyRecorder {
public:
    // The readings of a scan: every reply but its start and its end.
    QList<double> ScanReadings() const {
        QList<double> readings;
        for (const TReply& reply : Replies) {
            if (reply.OK && !reply.Finished && reply.Response != QLatin1String("OK, starting scan")) {
                readings.append(Number(reply.Response));
            }
        }
        return readings;
    }
};

class VirtualEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // What the main window does for "No, I would like to use a virtual instrument".
        Engine.Config.ConnectionType = 2;
        Engine.Head.EmissionIsOn = true;
        Connector.AutoSeize = true;
        Connector.SetInstrument(&Instrument);
        // What it does before every scan: readings in amperes.
        Connector.SetUnits(iuAmps);
        ASSERT_TRUE(Drained());
        ASSERT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());
        Connector.Replies.clear();
    }

    bool Drained(std::chrono::milliseconds timeout = 60s) {
        return testsupport::WaitUntil([this] { return !Connector.Seized() && !Connector.Seizing; }, timeout);
    }

    THeadlessUiHooks Ui;
    TScopedUiHooks UiScope{Ui};
    TVexoConnection Engine;
    TSorellInstrument Instrument{Engine};
    TVirtualConnector Connector;
};

TEST_F(VirtualEndToEnd, SettingsFromTheVirtualHeadLoadAndTransfer) {
    // As when the settings come from the instrument head: the table, then the file.
    Connector.SendCommand(QStringLiteral("read fat"), 30);
    Connector.SendCommand(QStringLiteral("read file settings\\settings.xml"), 300);
    ASSERT_TRUE(Drained());
    ASSERT_EQ(Connector.Replies.size(), 2);
    ASSERT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());

    TxmlDocument document;
    document.LoadFromString(Connector.Replies[1].Response);
    TDefaultSettings defaults;
    ASSERT_TRUE(LoadInstrumentSettingsLists(document, Instrument, defaults));
    ASSERT_NE(defaults.RFSettings, nullptr);
    ASSERT_NE(defaults.LensSettings, nullptr);
    ASSERT_NE(defaults.InletSettings, nullptr);
    ASSERT_NE(defaults.AmpSettings, nullptr);
    Instrument.Load(document.Root()->NodeByName(QStringLiteral("Instrument")));
    SelectDefaultSettings(Connector, defaults);

    // The document's serial is the one the virtual head reports: no warning about another one.
    Connector.Replies.clear();
    Connector.ReadID();
    ASSERT_TRUE(Drained());
    EXPECT_EQ(Instrument.Serial_Number(), QStringLiteral("VIRTUAL"));
    EXPECT_EQ(Engine.CachedSerial(), QStringLiteral("VIRTUAL"));
    EXPECT_TRUE(Ui.Texts(urTimedMessageDialog).isEmpty())
        << Ui.Texts(urTimedMessageDialog).join('\n').toStdString();

    // Every setting of the document goes to the virtual instrument without a failure.
    Connector.Replies.clear();
    Connector.TransferSettings();
    ASSERT_TRUE(Drained());
    EXPECT_FALSE(Connector.Replies.isEmpty());
    EXPECT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());
    EXPECT_TRUE(Engine.EmissionIsOn());
    EXPECT_FALSE(Instrument.Busy());
}

TEST_F(VirtualEndToEnd, AHistogramReadsEachMassFromTheStoredSpectrum) {
    for (int mass = 1; mass <= 50; ++mass) {
        Connector.ReadAMP(mass, false, mass);
    }
    ASSERT_TRUE(Drained());
    ASSERT_EQ(Connector.Replies.size(), 50);
    ASSERT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());
    QList<double> readings;
    for (int i = 0; i < 50; ++i) {
        const auto& reply = Connector.Replies[i];
        EXPECT_EQ(reply.Contents, QStringLiteral("READ ELECTROMETER %1").arg(i + 1));
        const double reading = Number(reply.Response);
        // Amperes: the stored current, times a thousand as the engine reports it, within the noise.
        const double stored = Stored(Engine, i + 1) * 1000;
        EXPECT_GE(reading, stored * 0.99) << i + 1;
        EXPECT_LT(reading, stored * 1.01) << i + 1;
        readings.append(reading);
    }
    // Nitrogen and carbon monoxide at 28 make the largest bar.
    EXPECT_EQ(std::max_element(readings.begin(), readings.end()) - readings.begin() + 1, 28);
    EXPECT_DOUBLE_EQ(Instrument.LastReading(), readings.last());
}

TEST_F(VirtualEndToEnd, AnAnalogueScanStreamsThePeakAndEnds) {
    TVEXOCommand* scan = Connector.StartASCAN(26, 30, 0.1, 0);
    ASSERT_TRUE(Drained());
    ASSERT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());
    EXPECT_TRUE(scan->AScanStarted);
    EXPECT_EQ(Connector.Replies.first().Response, QStringLiteral("OK, starting scan"));
    EXPECT_TRUE(Connector.Replies.last().Finished);
    const QList<double> readings = Connector.ScanReadings();
    ASSERT_EQ(readings.size(), 41);
    for (int i = 0; i < readings.size(); ++i) {
        const double stored = Stored(Engine, 26 + i * 0.1) * 1000;
        EXPECT_GE(readings[i], stored * 0.99) << 26 + i * 0.1;
        EXPECT_LT(readings[i], stored * 1.01) << 26 + i * 0.1;
    }
    // The flat top around 28.0; half a mass away a tenth of it, as unit resolution has it.
    const auto apex = std::max_element(readings.begin(), readings.end()) - readings.begin();
    EXPECT_GE(apex, 18);
    EXPECT_LE(apex, 22);
    EXPECT_LT(readings[25], readings[20] / 5);
    EXPECT_LT(readings[15], readings[20] / 5);
    EXPECT_EQ(Instrument.CurrentCommand(), nullptr);
}

TEST_F(VirtualEndToEnd, ALeakScanSwingsAroundTheStoredReadingUntilStopped) {
    TVEXOCommand* scan = Connector.StartLeakScan(28);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Connector.ScanReadings().size() >= 6; }, 30s));
    EXPECT_TRUE(scan->AScanStarted);
    // The leak window's Stop: the scan is dropped (with its command) and STOP goes out.
    Connector.AbortAll();
    Connector.StopASCAN();
    ASSERT_TRUE(Drained());
    EXPECT_EQ(Connector.Replies.last().Contents, QStringLiteral("STOP"));
    EXPECT_TRUE(Connector.Replies.last().OK) << Connector.Replies.last().Response.toStdString();
    // 0.7 to 1.1 of the stored reading, with the noise twice over.
    const double stored = Stored(Engine, 28) * 1000;
    for (const double reading : Connector.ScanReadings()) {
        EXPECT_GE(reading, stored * 0.7 * 0.98);
        EXPECT_LT(reading, stored * 1.1 * 1.02);
    }
    EXPECT_EQ(Instrument.CurrentCommand(), nullptr);
    EXPECT_FALSE(Instrument.Busy());
}

// sorell-cli --virtual, the built program.
struct TRun {
    int Exit = -1;
    QStringList Out;
    QString Err;
};

class VirtualCli : public ::testing::Test {
protected:
    TRun Run(const QStringList& Commands) {
        QProcess process;
        process.start(QStringLiteral(SORELL_CLI_EXECUTABLE), QStringList{"--virtual"} + Commands);
        if (!process.waitForStarted(10000)) {
            return {};
        }
        process.closeWriteChannel();
        testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 120s);
        return Finish(process);
    }

    static TRun Finish(QProcess& Process) {
        return {Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1,
                QString::fromLocal8Bit(Process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                QString::fromLocal8Bit(Process.readAllStandardError())};
    }

    static QList<double> Numbers(const QStringList& Lines) {
        QList<double> numbers;
        for (const QString& line : Lines) {
            numbers.append(Number(line));
        }
        return numbers;
    }
};

TEST_F(VirtualCli, AHistogramPrintsOneReadingPerMassWithTheLargestAt28) {
    QStringList commands{"SET UNITS AMPS"};
    for (int mass = 1; mass <= 45; ++mass) {
        commands << QStringLiteral("READ ELECTROMETER %1").arg(mass);
    }
    const TRun run = Run(commands);
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    ASSERT_EQ(run.Out.size(), 46);
    EXPECT_EQ(run.Out.first(), QStringLiteral("OK"));
    const QList<double> readings = Numbers(run.Out.mid(1));
    EXPECT_EQ(std::max_element(readings.begin(), readings.end()) - readings.begin() + 1, 28);
    // Hydrogen, water, oxygen, argon and carbon dioxide stand out of their neighbours.
    for (const int mass : {2, 18, 32, 40, 44}) {
        EXPECT_GT(readings[mass - 1], 3 * readings[mass + 1 - 1]) << mass;
    }
}

TEST_F(VirtualCli, AnAnalogueScanPrintsItsStartItsReadingsAndItsEnd) {
    const TRun run = Run({"READ ID", "SET UNITS AMPS", "ASCAN 27 29 0.1 5"});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    ASSERT_EQ(run.Out.size(), 1 + 1 + 1 + 21 + 1);
    EXPECT_EQ(run.Out[0], QStringLiteral("VIRTUAL"));
    EXPECT_EQ(run.Out[1], QStringLiteral("OK"));
    EXPECT_EQ(run.Out[2], QStringLiteral("OK, starting scan"));
    EXPECT_EQ(run.Out.last(), QStringLiteral("Finished"));
    const QList<double> readings = Numbers(run.Out.mid(3, 21));
    // The flat top around 28.0, well above the sides at 27 and 29.
    const auto apex = std::max_element(readings.begin(), readings.end()) - readings.begin();
    EXPECT_GE(apex, 8);
    EXPECT_LE(apex, 12);
    EXPECT_GT(readings[10], 20 * readings[0]);
    EXPECT_GT(readings[10], 20 * readings[20]);
}

TEST_F(VirtualCli, ALeakScanRunsUntilCtrlC) {
    QProcess process;
    process.start(QStringLiteral(SORELL_CLI_EXECUTABLE), {"--virtual", "ASCAN 28 28 0 0"});
    ASSERT_TRUE(process.waitForStarted(10000));
    process.closeWriteChannel();
    QByteArray out;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            out += process.readAllStandardOutput();
            return out.count('\n') >= 6;
        },
        30s))
        << out.toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 30s));
    out += process.readAllStandardOutput();
    const QStringList lines = QString::fromLocal8Bit(out).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(process.exitCode(), 130) << process.readAllStandardError().toStdString();
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.first(), QStringLiteral("OK, starting scan"));
    const QList<double> readings = Numbers(lines.mid(1));
    const auto [low, high] = std::minmax_element(readings.begin(), readings.end());
    // The swing stays within 0.7 .. 1.1 of one stored reading.
    EXPECT_LT(*high, *low * 1.1 / 0.7 * 1.05);
}

}  // namespace
