// "sorell-cli scan": its options, the built program scanning the virtual instrument and the
// simulated head over loopback TCP with its study written at the end, and the recovery copy a
// killed run leaves behind.
#include <chrono>
#include <cmath>
#include <csignal>
#include <sys/types.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include "app/acquisition/Recovery.h"
#include "data/Studies.h"
#include "foundation/NumberFormats.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempFolder.h"
#include "tools/headsim/HeadSimulator.h"
#include "tools/sorell-cli/CliOptions.h"

using namespace std::chrono_literals;
using sorellcli::ParseCliOptions;
using sorellcli::TScanKind;

namespace {

// Exit stays -1 when the program does not start or does not end normally; Lines holds stdout split
// into non-empty lines.
struct TRun {
    int Exit = -1;
    QStringList Lines;
    QString Err;
};

// The intensities of a scan, from `from` on.
QList<double> Intensities(const TPeaks& scan, int from = 0) {
    QList<double> values;
    for (int i = from; i < scan.Count(); ++i)
        values << scan.GetItem(i)->Intensity();
    return values;
}

// The current printed last on each line.
QList<double> PrintedCurrents(const QStringList& lines) {
    // Takes each line's last tab-separated field and reads it with the transport number format; a
    // line without a tab is taken whole.
    QList<double> values;
    for (const QString& line : lines)
        values << TransportStrToFloat(line.section(u'\t', -1));
    return values;
}

// The study file keeps nine significant digits of a current.
void ExpectSameCurrents(const QList<double>& kept, const QList<double>& printed) {
    // The size check comes first so the loop indexes both lists safely. The tolerance is relative:
    // for a printed 2.5E-10 the kept value may differ by 2.5E-18, above the at most 1.25E-18 that
    // rounding to nine digits can leave. A printed zero must match exactly.
    ASSERT_EQ(kept.size(), printed.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_NEAR(kept[i], printed[i], std::abs(printed[i]) * 1E-8) << "reading " << i;
}

// Only .kzcs files count as recovery copies.
QStringList RecoveryFiles() {
    return QDir(RecoveryFolder()).entryList({"*.kzcs"}, QDir::Files);
}

}  // namespace

TEST(ScanCliOptions, ReadTheScanAndRefuseWhatDoesNotFit) {
    struct Case {
        QStringList arguments;
        QString error;
    };
    // An empty error means the arguments parse. Scan options count only after "scan", so in the
    // last case --from, placed before it, is unknown.
    const Case cases[] = {
        {{"--virtual", "scan", "analogue", "--from", "1", "--to", "20", "--step", "0.05", "--continuous",
          "--gain", "4", "--sem", "800", "--out", "a.kzcs"},
         ""},
        {{"--tcp", "h:1", "scan", "trend", "--masses", "18,28.5,44", "--interval", "2", "--duration", "60"},
         ""},
        {{"--virtual", "scan"}, "scan wants a kind: analogue, histogram, trend or leak"},
        {{"--virtual", "scan", "spectrum"},
         "scan wants a kind: analogue, histogram, trend or leak, not \"spectrum\""},
        {{"--virtual", "scan", "leak", "--masses", "18"}, "--masses does not apply to a leak scan"},
        {{"--virtual", "scan", "analogue", "--step", "0.3"},
         "--step wants one of 0.2, 0.1, 0.05, 0.02, 0.01, not \"0.3\""},
        {{"--virtual", "scan", "histogram", "--from", "30", "--to", "20"}, "--to 20 lies below --from 30"},
        {{"--virtual", "scan", "trend", "--masses", "18,abc"},
         "--masses wants masses separated by commas, such as 18,28,32, not \"18,abc\""},
        {{"--virtual", "scan", "trend", "--masses", "1,2,3,4,5,6"}, "--masses takes at most 5 masses"},
        {{"--virtual", "scan", "leak", "--gain", "5"}, "--gain wants a whole number from 0 to 4, not \"5\""},
        {{"--virtual", "scan", "leak", "--sem", "750"}, "--sem wants 700 (off) or 800 volts"},
        {{"--virtual", "scan", "leak", "--out", "a.png"}, "--out wants FILE.kzcs or FILE.csv, not \"a.png\""},
        {{"--virtual", "scan", "leak", "READ ID"}, "a scan takes no engine commands, not \"READ ID\""},
        {{"--virtual", "--from", "3", "scan", "leak"}, "unknown option --from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString error;
        // The program name goes first, as argv[0] would.
        const auto options = ParseCliOptions(QStringList{"sorell-cli"} + c.arguments, error);
        EXPECT_EQ(error, c.error);
        // Options come back exactly when there is no error.
        EXPECT_EQ(options.has_value(), c.error.isEmpty());
    }
    QString error;
    const auto trend =
        ParseCliOptions({"sorell-cli", "--virtual", "scan", "trend", "--masses", "18,28.5"}, error);
    ASSERT_TRUE(trend && trend->Scan);
    EXPECT_EQ(trend->Scan->Kind, TScanKind::Trend);
    EXPECT_EQ(trend->Scan->Masses, (QList<double>{18, 28.5}));
    // Parsing a scan leaves the engine command list empty.
    EXPECT_TRUE(trend->Commands.isEmpty());
}

namespace {

// Each test gets a simulated head listening on loopback and a temporary folder for the study
// files.
class ScanCliProgram : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port; Tcp() reads it back to build the --tcp option.
    void SetUp() override { ASSERT_TRUE(Sim.ListenTcp(0)) << Sim.ErrorString().toStdString(); }

    QStringList Tcp() const { return {"--tcp", QStringLiteral("127.0.0.1:%1").arg(Sim.TcpPort())}; }

    // Runs the program while the simulated head serves it from this event loop.
    TRun Run(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral(SORELL_CLI_EXECUTABLE), arguments);
        if (!process.waitForStarted(10000))
            return {};
        // Closing stdin tells the program that no input will come.
        process.closeWriteChannel();
        // Polling through WaitUntil keeps this thread's event loop running while the program
        // works, which the simulator serving it needs; the limit is 90 seconds.
        testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 90s);
        // A crash gives -1 instead of an exit code.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    headsim::HeadSimulator Sim{5};
    testsupport::TTempFolder Folder;
};

}  // namespace

TEST_F(ScanCliProgram, EachScanPrintsItsReadingsAndWritesItsStudy) {
    struct Case {
        const char* name;
        QStringList link;
        QStringList scan;
        TStudyKind kind;
        QStringList titles;
        int readings;         // per scan; 0 for "at least one"
        QString firstColumn;  // of the first line printed
    };
    const QStringList tcp = Tcp();
    const QStringList virtualLink{"--virtual"};
    // Expected counts: 10 to 12 in steps of 0.2 is 11 points, 1 to 2 is 6, and histogram 10 to 13
    // is 4 whole masses. Each trend mass gets one reading per pass. A leak run ends on time, so
    // its count varies.
    const Case cases[] = {
        {"analogue, virtual",
         virtualLink,
         {"analogue", "--from", "10", "--to", "12", "--step", "0.2"},
         skAnalogue,
         {"Analogue scan"},
         11,
         "10.00"},
        {"analogue over TCP, two passes",
         tcp,
         {"analogue", "--from", "1", "--to", "2", "--step", "0.2", "--passes", "2"},
         skAnalogue,
         {"Analogue scan"},
         6,
         "1.00"},
        {"histogram over TCP",
         tcp,
         {"histogram", "--from", "10", "--to", "13", "--gain", "1", "--sem", "800"},
         skHistogram,
         {"Histogram scan"},
         4,
         "10"},
        {"trend, virtual",
         virtualLink,
         {"trend", "--masses", "18,28.5", "--interval", "1", "--passes", "2"},
         skTrends,
         {"Mass 18", "Mass 28.50"},
         2,
         ""},
        {"trend over TCP",
         tcp,
         {"trend", "--masses", "28", "--interval", "1", "--passes", "2"},
         skTrends,
         {"Mass 28"},
         2,
         ""},
        {"leak over TCP, stopped after its duration",
         tcp,
         {"leak", "--mass", "28", "--duration", "1.5"},
         skTrends,
         {"Leak scan"},
         0,
         ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file: scan1.kzcs, scan2.kzcs and so on.
        const QString out = Folder.Path(QStringLiteral("scan%1.kzcs").arg(++n));
        const TRun run = Run(c.link + QStringList{"scan"} + c.scan + QStringList{"--out", out});
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        TStudy study;
        study.LoadFromXMLFile(out, true);
        EXPECT_EQ(study.Kind(), c.kind);
        ASSERT_EQ(study.Count(), c.titles.size());
        for (int i = 0; i < study.Count(); ++i) {
            const TScannedData* scan = study.GetItem(i);
            EXPECT_EQ(scan->Title(), c.titles[i]);
            if (c.readings > 0) {
                EXPECT_EQ(scan->Count(), c.readings);
            } else {
                EXPECT_GT(scan->Count(), 0);
            }
        }
        // What was printed is what was kept: the last pass of the analogue and histogram
        // scans (the analogue one smoothed inside), every reading of the others.
        const QList<double> values = PrintedCurrents(run.Lines);
        const TScannedData* first = study.GetItem(0);
        if (c.kind == skHistogram) {
            // The last Count() printed values are the bars of the final pass.
            ExpectSameCurrents(Intensities(*first), values.mid(values.size() - first->Count()));
        } else if (c.kind == skAnalogue) {
            // Smoothing rewrites the inner points after they are printed, so only the last point,
            // left raw, can be matched against the last printed value.
            ExpectSameCurrents(Intensities(*first, first->Count() - 1), values.mid(values.size() - 1));
        } else {
            int total = 0;
            for (int i = 0; i < study.Count(); ++i)
                total += study.GetItem(i)->Count();
            // Every reading of every trace is printed once, so the line count equals the readings
            // kept.
            EXPECT_EQ(values.size(), total);
        }
        // The analogue lines start with the mass to two decimals and the histogram lines with the
        // whole mass; the trend and leak cases skip this check.
        if (!c.firstColumn.isEmpty()) {
            EXPECT_EQ(run.Lines.value(0).section(u'\t', 0, 0), c.firstColumn);
        }
    }
    EXPECT_TRUE(RecoveryFiles().isEmpty()) << "every normal end removed its recovery copy";
}

// The gain slider's positions set different amplifier gains and DSP gains on the head; the
// settings the head holds must convert the raw counts of each into the same current. A
// combination the gain alignment misses passes the raw counts through (about 8.4E9).
TEST_F(ScanCliProgram, EveryGainPositionReadsTheSameCurrentWithTheHeadsOwnSettings) {
    QList<double> currents;
    // Runs the program once per slider position 0 to 4, each run taking one histogram read of mass
    // 18.
    for (int gain = 0; gain <= 4; ++gain) {
        SCOPED_TRACE(gain);
        const TRun run = Run(Tcp() + QStringList{"scan", "histogram", "--from", "18", "--to", "18", "--gain",
                                                 QString::number(gain)});
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        const QList<double> values = PrintedCurrents(run.Lines);
        ASSERT_EQ(values.size(), 1);
        currents << values[0];
    }
    // Position 4's current is the reference. It must be a plausible current, far below the raw
    // counts that a missed combination would pass through.
    const double reference = currents.last();
    ASSERT_GT(reference, 1E-9);
    ASSERT_LT(reference, 1E-6);
    for (int gain = 0; gain < currents.size(); ++gain) {
        // Each position must land within a factor of two of the reference: for a reference of
        // 1E-7, between 5E-8 and 2E-7.
        EXPECT_GT(currents[gain], reference / 2) << "gain position " << gain;
        EXPECT_LT(currents[gain], reference * 2) << "gain position " << gain;
    }
}

// A leak scan runs until it is interrupted; after three printed lines the test sends SIGINT, as
// Ctrl-C would.
TEST_F(ScanCliProgram, ACsvStudyAndCtrlCEndAContinuousScanCleanly) {
    const QString out = Folder.Path(QStringLiteral("leak.csv"));
    QProcess process;
    process.start(QStringLiteral(SORELL_CLI_EXECUTABLE), Tcp() + QStringList{"scan", "leak", "--out", out});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray output;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            // Stdout is drained on every poll so the lines printed so far can be counted.
            output += process.readAllStandardOutput();
            return output.count('\n') >= 3;
        },
        60s));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 60s));
    output += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 130, which is 128 plus the number of SIGINT, the code shells report
    // for Ctrl-C.
    EXPECT_EQ(process.exitCode(), 130);
    const QStringList lines = QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts);
    // The CSV file separates its rows with CRLF; its row count must match the printed line count.
    const QStringList csv =
        QString::fromLocal8Bit(testsupport::FileBytes(out)).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(csv.size(), lines.size()) << "every reading printed is in the file";
    EXPECT_TRUE(RecoveryFiles().isEmpty());
}

TEST_F(ScanCliProgram, AKilledScanLeavesItsReadingsUpToTheLastSave) {
    // The virtual instrument streams its leak readings as fast as it can.
    QProcess process;
    process.start(QStringLiteral(SORELL_CLI_EXECUTABLE),
                  {"--virtual", "scan", "leak", "--out", Folder.Path(QStringLiteral("never.kzcs"))});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray output;
    // Wait for the copy to have been rewritten once with more readings than before.
    int seen = 0;
    QDateTime firstSave;
    // The first modification time seen is only a baseline. Success needs a later rewrite that
    // holds one scan with readings; the number of those readings is kept in seen.
    const bool saved = testsupport::WaitUntil(
        [&] {
            output += process.readAllStandardOutput();
            const QStringList files = RecoveryFiles();
            if (files.size() != 1)
                return false;
            const QString file = QDir(RecoveryFolder()).filePath(files.first());
            const QDateTime modified = QFileInfo(file).lastModified();
            if (!firstSave.isValid()) {
                firstSave = modified;
                return false;
            }
            if (modified == firstSave)
                return false;
            TStudy study;
            study.LoadFromXMLFile(file, true);
            seen = study.Count() == 1 ? study.GetItem(0)->Count() : 0;
            return seen > 0;
        },
        60s);
    ASSERT_TRUE(saved) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(TRecoveryStore().Studies().isEmpty()) << "a copy still in use is not offered";
    // kill() ends the program without its cleanup, so the recovery copy is left as it was last
    // saved.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    output += process.readAllStandardOutput();

    const QList<TRecoveredStudy> left = TRecoveryStore().Studies();
    ASSERT_EQ(left.size(), 1);
    TStudy study;
    TRecoveryStore::Load(left.first(), study);
    ASSERT_EQ(study.Count(), 1);
    const QList<double> kept = Intensities(*study.GetItem(0));
    const QList<double> printed =
        PrintedCurrents(QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts));
    // Saves may follow the one observed, so the copy holds at least seen readings, and no more
    // than were printed.
    EXPECT_GE(kept.size(), seen);
    ASSERT_LE(kept.size(), printed.size());
    // The readings up to the last save, in order.
    ExpectSameCurrents(kept, printed.mid(0, kept.size()));
    // Discard removes the copy, leaving the folder empty for other tests.
    TRecoveryStore().Discard(left.first());
    EXPECT_TRUE(RecoveryFiles().isEmpty());
}
