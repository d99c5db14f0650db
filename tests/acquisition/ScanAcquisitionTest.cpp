// Each scan's acquisition without a window: what it sends, what it keeps in its study and what
// it tells a chart, with the readings coming back through the connector's reply routing.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "app/acquisition/AnalogueAcquisition.h"
#include "app/acquisition/ConnectorPreparation.h"
#include "app/acquisition/HistogramAcquisition.h"
#include "app/acquisition/LeakAcquisition.h"
#include "app/acquisition/TrendAcquisition.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/acquisition/ScanRig.h"
#include "tests/acquisition/SettingsRig.h"

using acquisitiontest::TRecordingObserver;
using acquisitiontest::TRoutingConnector;
using acquisitiontest::TSettingsRig;
using clienttest::Frame;
using clienttest::IdOf;
using clienttest::OneSecond;

namespace {

// Each test gets a fresh rig whose connector routes replies to the acquisition bound by Open, a
// recording observer, a queue of electrometer readings and a clock the test moves by hand. Members
// are built in declaration order, so the headless UI hooks are in place before the rig and are
// removed only after it is gone.
class ScanAcquisitionTest : public ::testing::Test {
protected:
    // This replaces the responder the rig set up, but still hands it the rig's engine answers for
    // every command not handled here.
    ScanAcquisitionTest() {
        // Scans start at once; readings of the electrometer are answered from `Readings`
        // while it has any, and held (a slow instrument) when it is empty.
        rig.instrument.Responder = [this](const QString& command) -> std::optional<QString> {
            // Only the acknowledgement of the scan start is answered here; the readings of the
            // scan arrive later through Stream under the scan's wire identifier.
            if (command.startsWith("ASCAN "))
                return QStringLiteral("OK, starting scan");
            if (command.startsWith("READ ELECTROMETER ")) {
                if (Readings.isEmpty())
                    return std::nullopt;
                // Each reading answers one read, in queue order, so a test knows every queued
                // reading has been requested once Readings is empty.
                return Readings.takeFirst();
            }
            return acquisitiontest::EngineAnswer(rig.emission, command);
        };
    }
    // The connector lives in the rig, which is destroyed after this body runs; clearing Open means
    // a reply arriving during that teardown is not routed to an acquisition that is already gone.
    ~ScanAcquisitionTest() override { rig.connector.Open = nullptr; }

    // Call before Start: it points the connector's routing at this acquisition, attaches the
    // observer, and swaps in the test's preparation and clock.
    void Open(TScanAcquisition& acquisition) {
        rig.connector.Open = &acquisition;
        acquisition.AddObserver(&observer);
        acquisition.Prepare = [this](bool autoSettle) {
            PrepareConnector(rig.connector, {}, autoSettle, true, {});
        };
        // The lambda reads Clock at each call rather than copying it now, so a later `Clock +=
        // OneSecond` shows in the next point's time.
        acquisition.Clock = [this] { return Clock; };
    }

    // The commands sent so far that start with `prefix`.
    QStringList SentStartingWith(const QString& prefix) const {
        QStringList found;
        // WaitForSent reads the raw frames in Sent, taking the command with CommandOf and the
        // identifier with IdOf; this helper needs only the command texts.
        for (const QString& command : rig.instrument.SentCommands()) {
            if (command.startsWith(prefix))
                found << command;
        }
        return found;
    }

    // Waits for the `count`th command starting with `prefix` and returns its wire identifier.
    int WaitForSent(const QString& prefix, int count = 1) {
        // Stays -1 if the wait times out, which callers check with ASSERT_GE(id, 0).
        int id = -1;
        testsupport::WaitUntil([&] {
            // The count restarts on every poll because the whole list is rescanned. It runs over
            // every command sent since the rig was built, not only this case's, so the third ASCAN
            // of the fixture is count 3.
            int seen = 0;
            for (const QString& text : rig.instrument.Sent) {
                if (clienttest::CommandOf(text).startsWith(prefix) && ++seen == count)
                    id = IdOf(text);
            }
            return id >= 0;
        });
        return id;
    }

    // Replies of a running scan, as the engine streams them.
    void Stream(int id, const QStringList& replies) {
        // Each reply goes out framed with the scan's identifier, in the given order, so the
        // connector matches it to the running ASCAN command.
        for (const QString& reply : replies)
            rig.instrument.Receive(Frame(id, reply));
    }

    static QList<double> Intensities(const TPeaks& peaks) {
        QList<double> values;
        for (int i = 0; i < peaks.Count(); ++i)
            values << peaks.GetItem(i)->Intensity();
        return values;
    }

    THeadlessUiHooks hooks;
    TScopedUiHooks installed{hooks};
    // false leaves the settings document unloaded, so commands are answered only by the responder
    // set in the constructor.
    TSettingsRig<TRoutingConnector> rig{false};
    TRecordingObserver observer;
    QStringList Readings;
    // A fixed start, so the times the acquisitions stamp on points can be compared exactly, as in
    // "0 0 45000.5 1".
    TDateTime Clock = 45000.5;
};

}  // namespace

TEST_F(ScanAcquisitionTest, AnAnaloguePassSmoothsEachPointOnceItsNeighboursAreKnown) {
    struct Case {
        const char* name;
        QStringList readings;
        QList<double> stored;
        QStringList smoothed;
    };
    // The second case's values match a 1-2-1 weighted average that takes the already smoothed left
    // neighbour. Point 2 is (8 + 2·4 + 8) / 4 = 6 and point 3 is (6 + 2·8 + 4) / 4 = 6.5; with a
    // raw left neighbour, point 3 would be 6.
    const Case cases[] = {
        {"three readings stay as they came", {"4", "8", "4"}, {4, 8, 4}, {}},
        {"five readings smooth points 2 and 3, the last stays raw",
         {"4", "8", "4", "8", "4"},
         {4, 8, 6, 6.5, 4},
         {"0 2 6", "0 3 6.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer.Calls.clear();
        // A fresh acquisition per case; Open rebinds the shared connector to it, while the sent
        // commands keep piling up across cases.
        TAnalogueAcquisition analogue(rig.connector);
        Open(analogue);
        analogue.StartMass = 10;
        analogue.EndMass = 12;
        analogue.Increment = 0.5;
        analogue.Start();
        // The rig's sent list is not cleared between cases, so case n waits for the nth ASCAN.
        const int id = WaitForSent("ASCAN ", 1 + static_cast<int>(&c - cases));
        ASSERT_GE(id, 0);
        EXPECT_EQ(SentStartingWith("ASCAN ").last(), "ASCAN 10.000 12.000 0.500 0");
        Stream(id, c.readings);
        EXPECT_EQ(Intensities(*analogue.Scan()), c.stored);
        EXPECT_EQ(observer.Of("smooth"), c.smoothed);
        EXPECT_EQ(observer.Of("add").first(), "0 0 10 4") << "the chart keeps the raw reading";
        // 10 to 12 in steps of 0.5 gives five points, so point 2 sits at 10 + 2 × 0.5 = 11 and the
        // axis ends at the end mass.
        EXPECT_EQ(observer.Of("axis"), QStringList{"12"});
        EXPECT_EQ(analogue.Scan()->GetItem(2)->Mass(), 11);
        // FINISHED ends a single pass: acquisition stops, and the last thing the chart hears is
        // AcquiringChanged(false).
        Stream(id, {"FINISHED"});
        EXPECT_FALSE(analogue.Acquiring());
        EXPECT_EQ(observer.Calls.last(), "idle");
    }
}

TEST_F(ScanAcquisitionTest, AContinuousAnalogueScanWritesOverItsPointsUntilStopped) {
    TAnalogueAcquisition analogue(rig.connector);
    Open(analogue);
    analogue.StartMass = 10;
    analogue.EndMass = 11;
    analogue.Increment = 0.5;
    // 10 to 11 in steps of 0.5 is three points per pass: 10, 10.5 and 11.
    analogue.Continuous = true;
    analogue.Start();
    const int first = WaitForSent("ASCAN ");
    Stream(first, {"1", "2", "3", "FINISHED"});
    const int second = WaitForSent("ASCAN ", 2);
    ASSERT_GE(second, 0) << "the next pass starts at once";
    EXPECT_TRUE(analogue.Acquiring());
    // Only two readings of the second pass arrive, so its third point, at mass 11, is not written
    // again in this test.
    Stream(second, {"7", "8"});

    EXPECT_EQ(observer.Of("add").size(), 3) << "the chart does not grow";
    EXPECT_EQ(observer.Of("replace"), (QStringList{"0 0 7", "0 1 8"}));
    EXPECT_EQ(Intensities(*analogue.Scan()), (QList<double>{7, 8})) << "the scan holds the pass under way";
    EXPECT_EQ(analogue.Scan()->GetItem(1)->Mass(), 10.5);

    // Stop clears Acquiring at once. The STOP command itself goes out through the connector's
    // queue, hence the wait.
    analogue.Stop();
    EXPECT_FALSE(analogue.Acquiring());
    testsupport::WaitUntil([&] { return !SentStartingWith("STOP").isEmpty(); });
    EXPECT_EQ(SentStartingWith("STOP"), QStringList{"STOP"});
    Stream(second, {"9"});
    EXPECT_EQ(analogue.Scan()->Count(), 2) << "a reading of the dropped scan is ignored";
}

TEST_F(ScanAcquisitionTest, AHistogramPassEndsWithItsEndMass) {
    struct Case {
        const char* name;
        int start;
        int end;
        bool continuous;
        QStringList readings;
        QStringList reads;  // what went out
        QList<double> stored;
        QStringList replaced;
        bool acquiringAfter;
    };
    // In the first case the reply has two fields and only the first is stored. In the second,
    // readings 1 and 2 fill the first pass and the third replaces bar 0 of the next pass. The
    // fourth read goes out with nothing queued to answer it, so it stays pending.
    const Case cases[] = {
        {"from 10 to 10 ends at once",
         10,
         10,
         false,
         {"2.5E-10 28"},
         {"READ ELECTROMETER 10 AUTOCENTER"},
         {2.5E-10},
         {},
         false},
        {"a continuous pass queues the next and writes over its bars",
         10,
         11,
         true,
         {"1", "2", "3"},
         {"READ ELECTROMETER 10 AUTOCENTER", "READ ELECTROMETER 11 AUTOCENTER",
          "READ ELECTROMETER 10 AUTOCENTER", "READ ELECTROMETER 11 AUTOCENTER"},
         {3},
         {"0 0 3"},
         true},
        {"an end below the start reads nothing", 12, 11, false, {}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer.Calls.clear();
        // Sent grows across cases; commands from this index on belong to this case.
        const qsizetype before = rig.instrument.Sent.size();
        THistogramAcquisition histogram(rig.connector);
        Open(histogram);
        histogram.StartMass = c.start;
        histogram.EndMass = c.end;
        histogram.Continuous = c.continuous;
        Readings = c.readings;
        histogram.Start();
        // At most one command may stay queued: the continuous case's last read, which no reading
        // answers. The short pass of events afterwards lets anything still due go out before
        // counting.
        testsupport::WaitUntil([&] { return Readings.isEmpty() && rig.connector.Commands->Count() <= 1; });
        testsupport::ProcessEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(rig.instrument.SentCommands().mid(before).filter("READ ELECTROMETER"), c.reads);
        EXPECT_EQ(Intensities(*histogram.Scan()), c.stored);
        EXPECT_EQ(observer.Of("replace"), c.replaced);
        EXPECT_EQ(histogram.Acquiring(), c.acquiringAfter);
        if (!c.readings.isEmpty()) {
            EXPECT_EQ(histogram.Scan()->GetItem(0)->Mass(), c.start);
            // The axis runs to the end mass plus one half, e.g. 11.5 for an end of 11.
            EXPECT_EQ(observer.Of("axis").first(), QString::number(c.end + 0.5));
        }
        // Stop and unbind, then wait for the queue to drain so the next case does not meet a
        // pending read left by this one.
        histogram.Stop();
        rig.connector.Open = nullptr;
        testsupport::WaitUntil([&] { return rig.connector.Commands->Count() == 0; });
    }
}

TEST_F(ScanAcquisitionTest, ATrendTakesTheNumericRowsOfItsGrid) {
    TTrendAcquisition trend(rig.connector);
    Open(trend);
    // "abc" is not a number and is dropped, leaving two masses. The whole mass is titled "Mass 18"
    // and the fractional one "Mass 28.50".
    trend.MassRows = {"18", "28.5", "abc"};
    Readings = {"1", "3"};
    trend.Start();
    testsupport::WaitUntil([&] { return Readings.isEmpty() && rig.connector.Commands->Count() == 0; });

    EXPECT_EQ(trend.MassCount, 2);
    EXPECT_EQ(observer.Of("traces"), QStringList{"Mass 18,Mass 28.50"});
    // A whole mass is read with AUTOCENTER; a fractional one is sent as given, with three
    // decimals.
    EXPECT_EQ(SentStartingWith("READ ELECTROMETER"),
              (QStringList{"READ ELECTROMETER 18 AUTOCENTER", "READ ELECTROMETER 28.500"}));
    ASSERT_EQ(trend.Study().Count(), 2);
    EXPECT_EQ(trend.Study().Kind(), skTrends) << "the study says its masses are times";
    EXPECT_EQ(trend.Study().GetItem(1)->Title(), "Mass 28.50");
    EXPECT_EQ(trend.Study().GetItem(1)->Kind(), skTrends);
    // Each entry holds the trace index, the point index, the clock as the time, and the reading.
    EXPECT_EQ(observer.Of("add"), (QStringList{"0 0 45000.5 1", "1 0 45000.5 3"}));
    // A fifth of the span above and below, once the readings differ.
    EXPECT_EQ(observer.Of("range"), QStringList{"0.6 3.4"});
    EXPECT_EQ(SentStartingWith("SET UNITS"), (QStringList{"SET UNITS AMPS"}))
        << "the second preparation of the start finds the units in the cache";
}

TEST_F(ScanAcquisitionTest, ASlowInstrumentDelaysTheNextTrendRound) {
    TTrendAcquisition trend(rig.connector);
    Open(trend);
    // Readings stays empty, so each read is held until the test answers it with Reply.
    trend.MassRows = {"18", "28"};
    trend.Interval = 5;
    trend.Start();
    ASSERT_GE(WaitForSent("READ ELECTROMETER"), 0);
    const auto reads = [&] { return SentStartingWith("READ ELECTROMETER").size(); };

    // Twice the 5 second interval has passed, so only the pending round can hold back the next
    // one.
    Clock += 10 * OneSecond;
    trend.TimerTick();
    testsupport::ProcessEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(reads(), 1) << "the first round still waits for its readings";

    // Answering the read of mass 18 lets the read of mass 28 go out; answering that too ends the
    // round with one PassFinished.
    rig.instrument.Reply("1");
    testsupport::WaitUntil([&] { return reads() == 2; });
    rig.instrument.Reply("2");
    testsupport::WaitUntil([&] { return rig.connector.Commands->Count() == 0; });
    EXPECT_EQ(observer.Of("pass").size(), 1);
    // The clock stands 10 s past the first round's start, so this tick starts the second round
    // (read 3) at once.
    trend.TimerTick();
    testsupport::WaitUntil([&] { return reads() == 3; });
    EXPECT_EQ(reads(), 3) << "the queue is empty and the interval has passed";

    // The next round waits for the interval even with an empty queue.
    rig.instrument.Reply("1");
    testsupport::WaitUntil([&] { return reads() == 4; });
    rig.instrument.Reply("2");
    testsupport::WaitUntil([&] { return rig.connector.Commands->Count() == 0; });
    // The second round started at +10 s. At +14 s it is still inside the 5 s interval; at +16 s it
    // is past it, so read 5 waits for the second tick.
    Clock += 4 * OneSecond;
    trend.TimerTick();
    testsupport::ProcessEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(reads(), 4);
    Clock += 2 * OneSecond;
    trend.TimerTick();
    testsupport::WaitUntil([&] { return reads() == 5; });
    EXPECT_EQ(reads(), 5);

    // After Stop no tick starts a round, even a minute later. Mass 18 keeps only the two readings
    // of the answered rounds, because read 5 was never answered.
    trend.Stop();
    EXPECT_FALSE(trend.Running);
    Clock += 60 * OneSecond;
    trend.TimerTick();
    testsupport::ProcessEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(reads(), 5) << "no round after Stop";
    EXPECT_EQ(trend.Study().GetItem(0)->Count(), 2);
}

TEST_F(ScanAcquisitionTest, ALeakScanFollowsItsMassUntilTheHeadFinishes) {
    TLeakAcquisition leak(rig.connector);
    Open(leak);
    leak.Start();
    const int id = WaitForSent("ASCAN ");
    // With no mass set, the leak scan asks for mass 44 with equal start and end and a zero step.
    EXPECT_EQ(SentStartingWith("ASCAN "), QStringList{"ASCAN 44.000 44.000 0.000 0"});
    Stream(id, {"5", "5", "5"});
    EXPECT_TRUE(observer.Of("range").isEmpty()) << "equal readings leave the axis automatic";
    Clock += OneSecond;
    Stream(id, {"7"});
    // 5 to 7 spans 2, so 0.8 goes on each side: 4.2 and 7.8.
    EXPECT_EQ(observer.Of("range"), QStringList{"4.2 7.8"}) << "two fifths of the span above and below";
    ASSERT_EQ(leak.Scan()->Count(), 4);
    // A leak point's mass is the clock time of its reading, here the advanced Clock.
    EXPECT_EQ(leak.Scan()->GetItem(3)->Mass(), Clock);
    EXPECT_EQ(leak.Study().Kind(), skTrends);
    Stream(id, {"FINISHED"});
    EXPECT_FALSE(leak.Acquiring());
}

TEST(ScanReplyRouting, OnlyReadingsOfTheOpenScansKindReachIt) {
    // Overriding the two callbacks counts what RouteScanReply hands over, with no chart or
    // instrument involved.
    struct TCountingScan : TLeakAcquisition {
        using TLeakAcquisition::TLeakAcquisition;
        QList<double> readings;
        int finished = 0;
        void NewReading(double I, double, int) override { readings << I; }
        void ScanFinished() override { ++finished; }
    };
    TRoutingConnector connector;
    TCountingScan leak(connector);
    struct Case {
        TCommandKind kind;
        QString response;
        bool finished;
        bool routed;
    };
    // The ASCAN acknowledgement is not a reading and is not routed. Replies of other command kinds
    // are refused even when finished, and a null acquisition is refused in every case.
    const Case cases[] = {
        {ckASCAN, "OK, starting scan", false, false},
        {ckASCAN, "1.5E-10", false, true},
        {ckASCAN, "FINISHED", true, true},
        {ckReadElectrometer, "2E-11 28", true, false},
        {ckReadFloors, "1E-13 1E-5 3", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response.toStdString());
        TVEXOCommand* command = connector.NewCommand();
        command->Kind = c.kind;
        command->SetResponse(c.response);
        command->Finished = c.finished;
        EXPECT_EQ(RouteScanReply(&leak, *command), c.routed);
        EXPECT_FALSE(RouteScanReply(nullptr, *command));
    }
    EXPECT_EQ(leak.readings, QList<double>{1.5E-10});
    EXPECT_EQ(leak.finished, 1);
}
