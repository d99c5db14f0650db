// The virtual instrument: the stored spectrum it reads from, the simulated readings with their
// noise and the leak scan's swing, the pace it answers at, and its answer to every command.
#include "engine/VirtualInstrument.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/Studies.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "engine/vexoFAT.h"
#include "foundation/DateTimeText.h"
#include "foundation/DelphiFormat.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/FormatSettings.h"
#include "foundation/NumberFormats.h"
#include "tests/engine/EngineRig.h"
#include "tests/support/EventLoop.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

// A small spectrum: a peak at 28 with its shoulders, two lone points, and nothing near 15 or 33.
const char* const Spectrum = "10.00,4.0E-12\r\n"
                             "27.90,2.0E-11\r\n"
                             "28.00,1.0E-10\r\n"
                             "28.10,2.0E-11\r\n"
                             "40.00,5.0E-12\r\n";
// Equals the intensity stored at 28.00, the largest in Spectrum, so it is also MaxVirtualReading
// once the scan loads.
constexpr double Peak = 1.0e-10;

// The text of a reply "id:text".
QString TextOf(const QString& Reply) {
    // Takes everything after the first colon: the reply's id goes and any later colons stay.
    return Reply.section(u':', 1);
}

double NumberOf(const QString& Reply) {
    return TransportStrToFloat(TextOf(Reply));
}

class VirtualMode : public ::testing::Test {
protected:
    VirtualMode() {
        // Every virtual test needs ConnectionType 2. The fixed seed makes the noise repeat from
        // run to run. The spectrum is written to a temporary folder so that no installed file is
        // read.
        Rig.Engine->Config.ConnectionType = 2;
        Virtual().SetRandomSeed(1234);
        const QString path = Folder.filePath(QStringLiteral("virtualscan.csv"));
        StrToFile(QString::fromLatin1(Spectrum), path);
        Virtual().ScanFileName = path;
    }

    TVirtualInstrument& Virtual() { return Rig.Engine->VirtualInstrument(); }

    // Every reply line received, a block of scan lines taken apart.
    QStringList Lines() const {
        QStringList lines;
        for (const QString& response : Rig.Responses) {
            // One response can carry several lines split by 0x03, for example a block of scan
            // lines, so each part is unwrapped on its own.
            for (const QString& part : response.split(QChar(0x03), Qt::SkipEmptyParts)) {
                lines.append(Unwrapped(part));
            }
        }
        return lines;
    }

    // The readings of a scan with identifier `ID` received so far.
    QList<double> ScanLines(int ID = 1) const {
        // Keeps only this scan's lines and leaves out its start and end notices, so that only
        // numeric readings remain.
        const QString prefix = QStringLiteral("%1:").arg(ID);
        QList<double> lines;
        for (const QString& line : Lines()) {
            if (line.startsWith(prefix) && line != prefix + QStringLiteral("OK, starting scan") &&
                line != prefix + QStringLiteral("Finished")) {
                lines.append(NumberOf(line));
            }
        }
        return lines;
    }

    // Read by the MillisecondsNow hook in the swing test, which lets the test set the leak scan's
    // time.
    qint64 Clock = 0;  // what the leak swing takes as the time
    QTemporaryDir Folder;
    TEngineRig Rig;
};

TEST_F(VirtualMode, MissingSpectrumFailsTheFirstReadingCommandAndNothingElse) {
    struct {
        const char* Command;
        QStringList Replies;
    } const cases[] = {
        {"READ ELECTROMETER 28", {"1:!Unable to locate virtualscan.csv"}},
        {"READ ELECTROMETER_RAW", {"1:!Unable to locate virtualscan.csv"}},
        {"READ ELECTROMETER_VOLTAGE", {"1:!Unable to locate virtualscan.csv"}},
        {"ASCAN 27 29 1 0", {"1:OK, starting scan", "1:!Unable to locate virtualscan.csv"}},
    };
    for (const auto& c : cases) {
        // A fresh rig for each case, so a failure left by one case cannot affect the next.
        TEngineRig rig;
        rig.Engine->Config.ConnectionType = 2;
        rig.Engine->VirtualInstrument().ScanFileName =
            Folder.filePath(QStringLiteral("nowhere/virtualscan.csv"));
        rig.Send(1, QString::fromLatin1(c.Command));
        ASSERT_TRUE(rig.WaitForReplies(static_cast<int>(c.Replies.size()))) << c.Command;
        EXPECT_TRUE(rig.WaitIdle()) << c.Command;
        // ASCAN first reports its start and only then fails, when it needs the first point.
        EXPECT_EQ(rig.Replies(), c.Replies) << c.Command;
        // The instrument answers on: only readings need the spectrum.
        EXPECT_EQ(rig.Ask(2, QStringLiteral("READ ID")), QStringLiteral("2:VIRTUAL")) << c.Command;
    }
}

// The filament monitor is answered from the emission alone: no spectrum, no turns of its own.
TEST_F(VirtualMode, FilamentMonitorIsAnsweredFromTheEmissionAlone) {
    Virtual().ScanFileName = Folder.filePath(QStringLiteral("nowhere/virtualscan.csv"));
    Rig.Engine->Commands().AddCommand(QStringLiteral("READ FIL_MONITOR"), 1, Rig.Engine->ClientHandle());
    Rig.Engine->Commands().AddCommand(QStringLiteral("READ TEMP"), 2, Rig.Engine->ClientHandle());
    // One call is enough: both queued commands get answered, and neither needs the missing
    // spectrum.
    Rig.Engine->ProcessNextCommand();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Rig.Replies().isEmpty(); }));
    EXPECT_EQ(Rig.Replies(), (QStringList{"1:0.001", "2:23.456"}));
    // With emission on, the monitor reading changes from 0.001 to 1.555.
    Rig.Engine->Head.EmissionIsOn = true;
    EXPECT_EQ(Rig.Ask(3, QStringLiteral("READ FIL_MONITOR")), QStringLiteral("3:1.555"));
}

TEST_F(VirtualMode, DamagedSpectrumFailsEveryReadingAndIsNeverHalfUsed) {
    struct {
        const char* Contents;
        // The first two files have no data lines. The third fails on the text "many". The fourth
        // uses a semicolon, so the whole line is read as one number and fails.
        const char* Failure;  // the start of the reply's text
    } const cases[] = {
        {"", "!virtualscan.csv holds no readings"},
        {"\r\n  \r\n", "!virtualscan.csv holds no readings"},
        {"28.00,1.0E-10\r\n28.02,many\r\n", "!LocalStrToFloat failed for many"},
        {"28.00;1.0E-10\r\n", "!LocalStrToFloat failed for 28.00;1.0E-10"},
    };
    for (const auto& c : cases) {
        TEngineRig rig;
        rig.Engine->Config.ConnectionType = 2;
        const QString path = Folder.filePath(QStringLiteral("damaged.csv"));
        StrToFile(QString::fromLatin1(c.Contents), path);
        rig.Engine->VirtualInstrument().ScanFileName = path;
        // The second reading meets the same fault: nothing was kept of the first attempt.
        for (const int id : {1, 2}) {
            // Both ids must get the failure, so a failed load leaves no partial spectrum for the
            // next reading to use.
            const QString reply = rig.Ask(id, QStringLiteral("READ ELECTROMETER 28"));
            EXPECT_TRUE(reply.startsWith(QStringLiteral("%1:%2").arg(id).arg(QLatin1String(c.Failure))))
                << qPrintable(reply);
        }
        EXPECT_TRUE(rig.WaitIdle());
    }
}

TEST_F(VirtualMode, ShippedSpectrumIsFoundBesideTheProgramAndLoads) {
    const QString shipped = FindProgramDataFile(QStringLiteral("virtualscan.csv"));
    ASSERT_FALSE(shipped.isEmpty()) << "virtualscan.csv is not copied beside " << qPrintable(ProgramFolder());
    EXPECT_TRUE(shipped.startsWith(ProgramFolder()));
    // With the name cleared, loading falls back to the shipped file found above.
    Virtual().ScanFileName.clear();
    // A regional format with a decimal comma does not keep it from loading.
    TFormatSettings comma = TransportFormat();
    comma.DecimalSeparator = u',';
    comma.ListSeparator = u';';
    const LocalFormatScope local(comma);
    Virtual().LoadVirtualScan();
    const TScannedData& scan = *Virtual().VirtualScan;
    // More than 4950 points, running from mass 1.0 to 100.0.
    ASSERT_GT(scan.Count(), 990 * 5);
    EXPECT_DOUBLE_EQ(scan.Items(0)->Mass(), 1.0);
    EXPECT_DOUBLE_EQ(scan.Items(scan.Count() - 1)->Mass(), 100.0);
    // Nitrogen (with carbon monoxide) is the largest peak of a system with an air leak; hydrogen,
    // water, oxygen, argon and carbon dioxide stand well above the noise floor.
    const TPeak* largest = scan.MaxPeak(1e300);
    // MaxPeak with a bound of 1e300 has no practical limit, so it finds the spectrum's largest
    // point.
    EXPECT_DOUBLE_EQ(Virtual().MaxVirtualReading, largest->Intensity());
    EXPECT_NEAR(largest->Mass(), 28, 0.1);
    for (const double mass : {2.0, 14.0, 16.0, 18.0, 32.0, 40.0, 44.0}) {
        // Each listed peak must stand more than four times above the point 0.7 mass further on.
        EXPECT_GT(scan.ClosestPeakForMass(mass, 0.01)->Intensity(),
                  4 * scan.ClosestPeakForMass(mass + 0.7, 0.01)->Intensity())
            << mass;
    }
}

TEST_F(VirtualMode, ShippedSpectrumIsWhatItsScriptMakes) {
    // The file and the script that states where its numbers come from must not drift apart.
    const QDir source(qEnvironmentVariable("SORELL_SOURCE_DIR"));
    const QString made = Folder.filePath(QStringLiteral("made.csv"));
    QProcess script;
    script.start(QStringLiteral("python3"),
                 {source.filePath(QStringLiteral("tools/virtualscan/make_virtualscan.py")), made});
    // A machine without python3 skips the test instead of failing it.
    if (!script.waitForStarted(10000)) {
        GTEST_SKIP() << "no python3 to run the script with";
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] { return script.state() == QProcess::NotRunning; }, 60s));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    // Compares bytes, so any difference in formatting or line endings fails the test.
    EXPECT_EQ(FileToBytes(made), FileToBytes(source.filePath(QStringLiteral("resources/virtualscan.csv"))));
}

TEST_F(VirtualMode, ReadingIsTheNearestStoredPointWithinATenthWithTwoPercentNoise) {
    // In pressure units a reading comes back as the stored value, so the cases can compare stored
    // intensities directly.
    ASSERT_EQ(Rig.Ask(1, QStringLiteral("SET UNITS PRESSURE")), QStringLiteral("1:OK"));
    struct {
        double Mass;
        double Stored;
    } const cases[] = {
        {28.0, Peak},    {28.04, Peak},   {27.94, 2.0e-11}, {28.09, 2.0e-11}, {10.0, 4.0e-12},
        {15.0, 1.0e-14}, {33.0, 1.0e-14}, {10.11, 1.0e-14}, {39.89, 1.0e-14}, {0.0, 1.0e-14},
        // Just within and just beyond a tenth outside the stored masses.
        {9.91, 4.0e-12}, {40.09, 5.0e-12}, {9.89, 1.0e-14}, {40.11, 1.0e-14},
    };
    // Ids start at 2 because id 1 was used for SET UNITS.
    int id = 2;
    for (const auto& c : cases) {
        double lowest = 1e300;
        double highest = 0;
        for (int i = 0; i < 5; ++i) {
            // Five readings per mass bound the noise. For example, 28.04 is 0.04 from 28.00 and
            // 0.06 from 28.10, so it reads Peak. 10.11 is more than a tenth from 10.00 and reads
            // the floor.
            const double value =
                NumberOf(Rig.Ask(id++, Format(QStringLiteral("READ ELECTROMETER %0.3f"), {c.Mass})));
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        // 1.0e-14 marks the floor in the table. The floor has no noise, so all five readings equal
        // it exactly.
        if (c.Stored == 1.0e-14) {
            // Nothing stored near the mass: the floor, noise and all.
            EXPECT_EQ(lowest, 1.0e-14) << c.Mass;
            EXPECT_EQ(highest, 1.0e-14) << c.Mass;
        } else {
            EXPECT_GE(lowest, c.Stored * 0.99) << c.Mass;
            EXPECT_LT(highest, c.Stored * 1.01) << c.Mass;
            // With noise of one percent either way, five readings can spread by at most two
            // percent of the stored value.
            EXPECT_LE(highest - lowest, c.Stored * 0.02) << c.Mass;
            // Readings that are all the same would mean no noise was added.
            EXPECT_GT(highest, lowest) << "no noise at " << c.Mass;
        }
    }
    // Far beyond the spectrum every distance rounds to the same value; still no stored point.
    for (const double far : {5.5e50, -1e300, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(Virtual().SimulatedRawReading(far, false), TVirtualInstrument::ReadingFloor) << far;
    }
}

TEST_F(VirtualMode, ReadingsInTheClientsUnitsScaleToTheLargestStoredReading) {
    struct {
        TUnits Units;
        double Value;
        double Expected;
    } const cases[] = {
        {uPercentage, 5e-11, 50},
        {uVolts, 5e-11, 10},
        {uRaw, 5e-11, 8388608 * 1.5},
        {uRaw, 1e-14, 8388608 + 8388608 * 1e-4},
        {uAmps, 5e-11, 5e-8},
        {uPressure, 5e-11, 5e-11},
        // A value of 1 or more is already in the client's units.
        {uPercentage, 1, 1},
        {uAmps, 3.5, 3.5},
    };
    // Loading sets MaxVirtualReading, which is the basis for the unit scaling.
    Virtual().LoadVirtualScan();
    ASSERT_EQ(Virtual().MaxVirtualReading, Peak);
    for (const auto& c : cases) {
        Rig.Engine->Head.Units = c.Units;
        // With a maximum of 1e-10, 5e-11 is half: that gives 50 percent, 10 volts and raw 8388608
        // * 1.5. Raw is 8388608 plus 8388608 times the ratio, so 1e-14 adds 1e-4 of it. Amps are
        // ×1000, and pressure is unchanged.
        EXPECT_NEAR(Virtual().InUnits(Rig.Engine->Head.Units, c.Value), c.Expected,
                    std::abs(c.Expected) * 1e-12)
            << c.Units << " " << c.Value;
    }
}

TEST_F(VirtualMode, SameSeedGivesTheSameReadings) {
    QList<double> runs[2];
    for (QList<double>& run : runs) {
        // Reseeding at the start of each run must reproduce the same four readings.
        Virtual().SetRandomSeed(77);
        Rig.Engine->MassControl().LastMass = 28;
        for (int i = 0; i < 4; ++i) {
            run.append(Virtual().SimulatedRawReading(
                Rig.Engine->MassControl().LastMass,
                vexo::VirtualLeakScanRunning(Rig.Engine->Head, Rig.Engine->Commands())));
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Consecutive readings differ, so each reading draws new noise.
    EXPECT_NE(runs[0][0], runs[0][1]);
}

TEST_F(VirtualMode, LeakScanFollowsTheTwentySecondSwing) {
    ASSERT_EQ(Rig.Ask(9, QStringLiteral("SET UNITS PRESSURE")), QStringLiteral("9:OK"));
    // Replaces the clock, so the swing depends only on Clock.
    Virtual().MillisecondsNow = [this] { return Clock; };
    struct {
        qint64 Milliseconds;  // since the date-time origin
        double Swing;         // 0.9 + 0.2 sin(2 pi t / 19999) of t = ms mod 20000
    } const phases[] = {
        {0, 0.9},
        {20000LL * 2000000 + 5000, 0.9 + 0.2 * std::sin(2 * std::numbers::pi * 5000 / 19999)},
        {15000, 0.9 + 0.2 * std::sin(2 * std::numbers::pi * 15000 / 19999)},
        {20000LL * 7 + 10000, 0.9 + 0.2 * std::sin(2 * std::numbers::pi * 10000 / 19999)},
    };
    Clock = phases[0].Milliseconds;
    Rig.Send(1, QStringLiteral("ASCAN 28 28 0 0"));
    for (const auto& phase : phases) {
        Clock = phase.Milliseconds;
        // A line made before the clock moved may still be on its way; the next ones are not.
        const auto seen = ScanLines().size();
        // Waits for three new lines, so at least two remain after the possibly stale one is
        // skipped.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return ScanLines().size() >= seen + 3; }))
            << phase.Milliseconds;
        for (const double line : ScanLines().mid(seen + 1)) {
            // The bounds square the one percent margin, so two rounds of noise are allowed on top
            // of the swing.
            EXPECT_GE(line, Peak * phase.Swing * 0.99 * 0.99) << phase.Milliseconds;
            EXPECT_LT(line, Peak * phase.Swing * 1.01 * 1.01) << phase.Milliseconds;
        }
    }
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("STOP")), QStringLiteral("2:OK"));
    EXPECT_TRUE(Rig.WaitIdle());
    // Once stopped, readings no longer swing.
    Clock = 15000;
    // At Clock 15000 a swinging reading would be near 0.7 of Peak. Reading at least 0.99 of Peak
    // shows the swing has stopped.
    const double after = NumberOf(Rig.Ask(3, QStringLiteral("READ ELECTROMETER 28")));
    EXPECT_GE(after, Peak * 0.99);
}

// The virtual instrument answers the scan's start itself; a STOP sent before the scan was taken
// up must still end it as it starts.
TEST_F(VirtualMode, AStopSentBeforeTheLeakScanStartsEndsIt) {
    // Sent back to back, so STOP is queued before the scan's first point.
    Rig.Send(1, QStringLiteral("ASCAN 28 28 0 0"));
    Rig.Send(2, QStringLiteral("STOP"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Lines().contains(QStringLiteral("2:OK")); }, 10s));
    EXPECT_TRUE(Rig.WaitIdle());
    // No scan reading may appear at all, neither before nor after the stop.
    EXPECT_TRUE(ScanLines().isEmpty());
}

TEST_F(VirtualMode, LeakScanReportsAtMostTenPointsASecond) {
    Rig.Send(1, QStringLiteral("ASCAN 28 28 0 0"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ScanLines().size() >= 1; }));
    QElapsedTimer interval;
    interval.start();
    // Counted after the timer starts, so the first point is not in the rate.
    const auto first = ScanLines().size();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ScanLines().size() >= first + 8; }, 20s));
    const auto points = ScanLines().size() - first;
    const double seconds = interval.elapsed() / 1000.0;
    // Each point waits 0.1 s after the one before; the margin covers the timer's granularity.
    EXPECT_LE(points / seconds, 10.0 * 1.15) << points << " points in " << seconds << " s";
    Rig.Send(2, QStringLiteral("STOP"));
    EXPECT_TRUE(Rig.WaitIdle());
}

TEST_F(VirtualMode, AnalogueScanReportsEachPointFromTheSpectrum) {
    ASSERT_EQ(Rig.Ask(1, QStringLiteral("SET UNITS PERCENTAGE")), QStringLiteral("1:OK"));
    // 27.9 stores 2e-11, a fifth of Peak, so it reads 20 percent; 28.0 reads 100.
    Rig.Send(2, QStringLiteral("ASCAN 27.9 28.1 0.1 2"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Lines().contains(QStringLiteral("2:Finished")); }));
    const QList<double> lines = ScanLines(2);
    ASSERT_EQ(lines.size(), 3);
    const double expected[] = {20, 100, 20};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lines[i], expected[i], expected[i] * 0.01) << i;
    }
    // Two lines to a block: the first two come in one response, the last with the scan's end.
    EXPECT_EQ(Rig.Responses.size(), 5);
    EXPECT_EQ(Lines().first(), QStringLiteral("1:OK"));
    EXPECT_EQ(Lines().at(1), QStringLiteral("2:OK, starting scan"));
    EXPECT_EQ(Lines().last(), QStringLiteral("2:Finished"));
}

TEST_F(VirtualMode, PacesItsAnswersAtThreeCommandsATick) {
    // Twelve commands waiting in the queue are answered three to a 20 ms tick.
    for (int i = 0; i < 12; ++i) {
        Rig.Engine->Commands().AddCommand(QStringLiteral("READ TEMP"), i + 1, Rig.Engine->ClientHandle());
    }
    // Right after the call nothing is answered yet. Answers come only on the paced timer's ticks.
    Rig.Engine->ProcessNextCommand();
    EXPECT_TRUE(Rig.Replies().isEmpty());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Rig.Replies().isEmpty(); }));
    // The first tick answers at most three of the twelve.
    EXPECT_LE(Rig.Replies().size(), 3);
    ASSERT_TRUE(Rig.WaitForReplies(12));
    for (int i = 0; i < 12; ++i) {
        // Replies keep queue order, each with its own id.
        EXPECT_EQ(Rig.Replies().at(i), QStringLiteral("%1:23.456").arg(i + 1));
    }
}

// The virtual instrument answers a few dispatches per paced tick. Once the electrometer's input is
// selected it stays selected: selecting it again before every raw read would cost each reading,
// and each point of a scan, turns of its own.
TEST_F(VirtualMode, SelectsTheElectrometerInputOnceForAllItsReadings) {
    const char* const sequence[] = {"READ ELECTROMETER 28", "READ ELECTROMETER_RAW", "READ ELECTROMETER 10",
                                    "ASCAN 27.9 28.1 0.1 0", "READ ELECTROMETER_VOLTAGE"};
    TVexoConnection& engine = *Rig.Engine;
    QStringList dispatched;  // the command on top at each dispatch: its text, or its code
    int id = 1;
    for (const char* text : sequence) {
        engine.Commands().AddCommand(QString::fromLatin1(text), id++, engine.ClientHandle());
        // Without the event loop the pacing timer never fires: each call here is one turn.
        engine.ProcessNextCommand();
        // The 200-turn cap keeps a command that never finishes from looping the test forever.
        for (int turn = 0; turn < 200 && engine.Commands().Count() > 0; ++turn) {
            const TVexoCommand& top = *engine.TopCommand();
            // Steps the engine adds itself have no text, so they are recorded by their command
            // code.
            dispatched.append(top.FullCommand.isEmpty() ? QString::number(top.CommandType) : top.FullCommand);
            engine.ProcessNextCommand();
        }
        ASSERT_EQ(engine.Commands().Count(), 0) << text << " did not finish";
    }
    // Exactly one dispatch of the input selection across all five commands, the scan's points
    // included.
    EXPECT_EQ(dispatched.count(QStringLiteral("SET ADC_INPUT 0")), 1) << qPrintable(dispatched.join(u'|'));
    EXPECT_EQ(engine.Readings().ADCInput, 0);
    const QStringList replies = Rig.Replies();
    ASSERT_EQ(replies.size(), 9) << qPrintable(replies.join(u'|'));
    for (const QString& reply : replies) {
        EXPECT_FALSE(TextOf(reply).startsWith(u'!')) << qPrintable(reply);
    }
    // Points 27.9, 28.0 and 28.1.
    EXPECT_EQ(ScanLines(4).size(), 3);
}

TEST_F(VirtualMode, ReportsItsSerialAsVirtual) {
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ ID")), QStringLiteral("1:VIRTUAL"));
    EXPECT_EQ(Rig.Engine->CachedSerial(), QStringLiteral("VIRTUAL"));
    EXPECT_TRUE(Rig.Engine->InstrumentConnected());
    // Connecting only resets the engine: nothing is queued, nothing is sent anywhere.
    Rig.Engine->ConnectInstrument(true);
    EXPECT_EQ(Rig.Engine->Commands().Count(), 0);
    EXPECT_EQ(Rig.Head->SentOpcodes(), QList<int>{});
}

// One command's answer: what runs before it, the command, the reply it gets, and what it leaves.
struct TAnswerCase {
    QStringList Before;
    QString Command;
    // A nullable Check may still inspect the engine after the reply.
    QString Reply;  // the exact text; empty: Check judges it
    std::function<void(TVexoConnection& Engine, const QString& Text)> Check;
};

TEST_F(VirtualMode, AnswersEveryCommandFromItsTable) {
    const QString settings = FindProgramDataFile(QStringLiteral("virtual.xml"));
    ASSERT_FALSE(settings.isEmpty());
    // These values must stay at their defaults after the SET commands that would otherwise change
    // them.
    const auto unchangedReadings = [](TVexoConnection& engine, const QString&) {
        EXPECT_EQ(engine.Readings().Averaging(), 1);
        EXPECT_EQ(engine.Head.ReadingFormat, QStringLiteral("%0.16e"));
        EXPECT_EQ(engine.NoiseFloors().FloorsType, TFloorsType::ftMax);
    };
    const TAnswerCase cases[] = {
        {{}, "READ SOFTVER", FileVersionText() + QStringLiteral("\r\n(Virtual Mode)"), nullptr},
        {{"SET EMISSION 1 86"},
         "READ EMISSION",
         "ON 0.682666666666667 0",
         [](TVexoConnection& engine, const QString&) { EXPECT_TRUE(engine.EmissionIsOn()); }},
        {{"SET EMISSION 1 86", "SET EMISSION 1 0"}, "READ EMISSION", "OFF 0 0", nullptr},
        {{"SET EMISSION 1 86", "SET EMISSION OFF"}, "READ EMISSION", "OFF 0 0", nullptr},
        {{"SET EMISSION 2 86"}, "READ FIL_MONITOR", "1.555", nullptr},
        {{}, "READ FIL_MONITOR", "0.001", nullptr},
        {{}, "READ INTERLOCK", "1", nullptr},
        {{}, "READ ID", "VIRTUAL", nullptr},
        {{}, "READ TEMP", "23.456", nullptr},
        {{},
         "READ DATE",
         {},
         [](TVexoConnection&, const QString& text) {
             // Yesterday's date is accepted too, in case midnight passes between the reply and
             // this check.
             EXPECT_TRUE(text == DateToStr(Now(), LocalFormat()) ||
                         text == DateToStr(Now() - 1, LocalFormat()))
                 << qPrintable(text);
         }},
        {{},
         "READ TIME",
         {},
         [](TVexoConnection&, const QString& text) {
             // Accepts a time up to nine seconds earlier than now, to cover the time the reply
             // takes.
             bool found = false;
             for (int s = 0; s < 10 && !found; ++s) {
                 found = text == TimeToStr(Now() - s / 86400.0, LocalFormat());
             }
             EXPECT_TRUE(found) << qPrintable(text);
         }},
        {{},
         "READ FAT",
         "OK",
         [](TVexoConnection& engine, const QString&) {
             const TFat& fat = *engine.Head.FAT;
             EXPECT_EQ(fat.State, fsLoaded);
             // After READ FAT the table holds one entry: the settings file.
             ASSERT_EQ(fat.Count(), 1);
             EXPECT_EQ(fat.Items(0)->FileName, QStringLiteral("settings\\settings.xml"));
             EXPECT_EQ(fat.Items(0)->FirstSector, 0);
             EXPECT_EQ(fat.Items(0)->FileSize, 1);
         }},
        {{}, "READ DIR settings", "settings.xml", nullptr},
        {{"READ FAT"},
         "READ DETAILED_DIR",
         {},
         [](TVexoConnection&, const QString& text) {
             ASSERT_TRUE(text.startsWith(QLatin1String("settings.xml;1234;"))) << qPrintable(text);
             // The third field is a date-time in days. 60 / 86400 allows one minute.
             EXPECT_NEAR(TransportStrToFloat(text.section(u';', 2)), Now(), 60 / 86400.0);
         }},
        {{"READ FAT"}, "READ FILE settings\\settings.xml", FileToStr(settings), nullptr},
        {{"READ FAT"},
         "READ FILE settings\\other.xml",
         "!Error: File \"settings\\other.xml\" not found failed",
         nullptr},
        {{}, "READ FILE settings\\settings.xml", "!Error: FAT not loaded failed", nullptr},
        {{},
         "READ FLOORS",
         Format(QStringLiteral("%e %e %e"), {0.0, 16777210.0, 0.0}),
         [](TVexoConnection& engine, const QString&) {
             // Floors come from the virtual floor. No per-gain floors are loaded.
             EXPECT_EQ(engine.NoiseFloors().CurrentFloor, &engine.NoiseFloors().VirtualFloor);
             EXPECT_EQ(engine.NoiseFloors().Count(), 0);
         }},
        {{},
         "SET AMP_GAIN 10G",
         "OK",
         [](TVexoConnection& engine, const QString&) {
             // After the command the gain reads ag100M, and the virtual floor stays current.
             EXPECT_EQ(engine.CurrentGain(), ag100M);
             EXPECT_EQ(engine.NoiseFloors().CurrentFloor, &engine.NoiseFloors().VirtualFloor);
         }},
        {{},
         "SET AMP_BANDWIDTH 50",
         "OK",
         [](TVexoConnection& engine, const QString&) {
             // The sample rate reads -1 after the command.
             EXPECT_EQ(engine.CurrentSampleRate(), -1);
             EXPECT_EQ(engine.NoiseFloors().CurrentFloor, &engine.NoiseFloors().VirtualFloor);
         }},
        {{},
         "SET RF_GAIN LOW",
         "OK",
         [](TVexoConnection& engine, const QString&) { EXPECT_TRUE(engine.Head.RFGainLow); }},
        {{},
         "SET MASS 28",
         "OK",
         [](TVexoConnection& engine, const QString&) { EXPECT_EQ(engine.MassControl().LastMass, 28); }},
        {{"SET MASS 28"},
         "READ ADC_SET_MASS 14",
         "OK",
         [](TVexoConnection& engine, const QString&) { EXPECT_EQ(engine.MassControl().LastMass, 14); }},
        {{},
         "SET UNITS VOLTS",
         "OK",
         [](TVexoConnection& engine, const QString&) { EXPECT_EQ(engine.Head.Units, uVolts); }},
        {{},
         "SET PRESSURE_ALIGNMENT 2.5 1",
         "OK",
         [](TVexoConnection& engine, const QString&) {
             EXPECT_EQ(engine.Head.PressureMultiplier, 2.5);
             EXPECT_EQ(engine.Head.PressureOffset, 1);
         }},
        {{},
         "SET ECU_RESOLUTION 301 1 2501 2 12.5 101 3 0.5",
         "OK",
         [](TVexoConnection& engine, const QString&) {
             // The first number goes to MassMult and the last to PoleBias.
             EXPECT_EQ(engine.MassControl().MassMult, 301);
             EXPECT_EQ(engine.MassControl().PoleBias, 0.5);
         }},
        {{"SET MASS 28"},
         "READ ELECTROMETER_RAW",
         {},
         [](TVexoConnection&, const QString& text) {
             EXPECT_NEAR(TransportStrToFloat(text), Peak, Peak * 0.01);
         }},
        {{"SET MASS 28"},
         "READ ELECTROMETER_VOLTAGE",
         {},
         [](TVexoConnection&, const QString& text) {
             // The stored current at 28 divided by 16777215 and multiplied by 20, with one percent
             // noise.
             EXPECT_NEAR(TransportStrToFloat(text), Peak / 16777215 * 20, Peak / 16777215 * 20 * 0.01);
         }},
        {{"SET UNITS PERCENTAGE"},
         "READ ELECTROMETER 10",
         {},
         [](TVexoConnection&, const QString& text) { EXPECT_NEAR(TransportStrToFloat(text), 4, 4 * 0.01); }},
        {{"SET UNITS AMPS"},
         "READ ELECTROMETER 28 AUTOCENTER",
         {},
         [](TVexoConnection&, const QString& text) {
             // In amps, the stored 1e-10 is reported as 1e-7, with AUTOCENTER accepted.
             EXPECT_NEAR(TransportStrToFloat(text), Peak * 1000, Peak * 1000 * 0.01);
         }},
        // Settings that only a head's reply work would change stay as they are.
        {{}, "SET AVERAGING 10", "OK", unchangedReadings},
        {{}, "SET PRECISION 3", "OK", unchangedReadings},
        {{}, "SET FLOORS_TYPE MIN", "OK", unchangedReadings},
        {{},
         "SET SETTLING_TIME 5 0.5 AUTO",
         "OK",
         [](TVexoConnection& engine, const QString&) { EXPECT_FALSE(engine.Readings().AutoSettling); }},
        {{}, "hal>help", "OK", nullptr},
        {{}, "SET STREAM 2", "OK", nullptr},
        {{}, "READ FILAMENT", "OK", nullptr},
        {{}, "READ NOSUCH", "OK", nullptr},
        {{}, "FOO", "OK", nullptr},
    };
    for (const TAnswerCase& c : cases) {
        TEngineRig rig;
        rig.Engine->Config.ConnectionType = 2;
        // Every case reads the fixture's small spectrum, so Peak applies.
        rig.Engine->VirtualInstrument().ScanFileName = Virtual().ScanFileName;
        int id = 1;
        for (const QString& before : c.Before) {
            const QString reply = rig.Ask(id++, before);
            // A failed setup command would leave the case without meaning, so it stops the case.
            ASSERT_FALSE(TextOf(reply).startsWith(u'!')) << qPrintable(before) << ": " << qPrintable(reply);
        }
        const QString reply = rig.Ask(id, c.Command);
        ASSERT_TRUE(reply.startsWith(QStringLiteral("%1:").arg(id))) << qPrintable(c.Command);
        // Everything after the first colon, so the contents of READ FILE stay whole even if they
        // hold colons.
        const QString text = reply.mid(reply.indexOf(u':') + 1);
        // An empty Reply leaves the judging to Check alone.
        if (!c.Reply.isEmpty()) {
            EXPECT_EQ(text, c.Reply) << qPrintable(c.Command);
        }
        if (c.Check) {
            SCOPED_TRACE(c.Command.toStdString());
            c.Check(*rig.Engine, text);
        }
        EXPECT_TRUE(rig.WaitIdle()) << qPrintable(c.Command);
        // No case may send anything to the head: every answer comes from the virtual instrument.
        EXPECT_EQ(rig.Head->SentOpcodes(), QList<int>{}) << qPrintable(c.Command);
    }
}

TEST_F(VirtualMode, FilamentTestFailsOneTimeInFive) {
    constexpr int Tests = 150;
    for (int i = 0; i < Tests; ++i) {
        // All 150 are queued without waiting, and each gets its own id.
        Rig.Send(i + 1, QStringLiteral("READ FILAMENT_TEST 1"));
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rig.Replies().size() >= Tests; }, 20s));
    // Replies end in ":failed" or ":OK", and the two counts must add up to every test.
    const auto failed = Rig.Replies().filter(QRegularExpression(QStringLiteral(":failed$"))).size();
    const auto passed = Rig.Replies().filter(QRegularExpression(QStringLiteral(":OK$"))).size();
    EXPECT_EQ(failed + passed, Tests);
    // 30 expected; the bounds are more than four standard deviations apart.
    EXPECT_GT(failed, 10);
    EXPECT_LT(failed, 50);
}

}  // namespace
}  // namespace enginetest
