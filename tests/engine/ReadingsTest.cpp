// Readings: the averaging and settling buffer, the auto-centring search and its cache, the
// reading commands against a scripted head (SEM inversion, short replies, the jump filter,
// the reply formats) and the conversion of results into the client's units.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "alignment/GainAlignment.h"
#include "engine/AutoCentering.h"
#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "engine/ReadingUnits.h"
#include "foundation/DelphiFormat.h"
#include "tests/engine/MeasureSupport.h"
#include "tests/support/EventLoop.h"

namespace enginetest {
namespace {

// ---- The buffer ----

struct TSettleCase {
    const char* Name;
    int SettleRequests;
    bool AutoSettling;
    int Averaging;
    std::vector<double> Readings;
    int EnoughAt;  // 1-based count of readings at which EnoughReadings first holds
    double Result;
};

TEST(ElectrometerReadings, SettlingAndAveragingDecideWhenAResultIsReady) {
    std::vector<double> rising(60);
    for (size_t i = 0; i < rising.size(); ++i) {
        rising[i] = static_cast<double>(i + 1);
    }
    const TSettleCase cases[] = {
        {"no settling, averaging 5", 0, false, 5, {1, 2, 3, 4, 5, 6}, 5, 3},
        {"turned both ways twice", 1, false, 1, {10, 12, 11, 13, 12, 99}, 5, 12},
        // Once settled the window may reach back into the settling conversions.
        {"settled, then averaging 5",
         1,
         false,
         5,
         {10, 12, 11, 13, 12, 20, 99},
         6,
         (12 + 11 + 13 + 12 + 20) / 5.0},
        {"two requests need three turns each way", 2, false, 1, {10, 12, 11, 13, 12, 14, 13, 99}, 7, 13},
        {"six level steps", 1, false, 1, {5, 5, 5, 5, 5, 5, 5, 9}, 7, 5},
        {"more than 50 always end it", 1, false, 1, rising, 51, 51},
        {"settling before every result", 0, true, 1, {10, 12, 11, 13, 12, 99}, 5, 12},
    };
    for (const TSettleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TElectrometerReadings readings;
        readings.ADCInput = 0;
        readings.SetAveraging(c.Averaging);
        readings.AutoSettling = c.AutoSettling;
        for (int i = 0; i < c.SettleRequests; ++i) {
            readings.TempAutoSettle();
        }
        int enoughAt = 0;
        for (size_t i = 0; i < c.Readings.size() && enoughAt == 0; ++i) {
            readings.Add(c.Readings[i]);
            if (readings.EnoughReadings()) {
                enoughAt = static_cast<int>(i + 1);
            }
        }
        EXPECT_EQ(enoughAt, c.EnoughAt);
        EXPECT_DOUBLE_EQ(readings.Final(readings.Averaging()), c.Result);
        EXPECT_EQ(readings.TempAutoSettleCount, 0);
    }
}

TEST(ElectrometerReadings, SettlingOnlyWatchesTheElectrometer) {
    TElectrometerReadings readings;
    readings.ADCInput = 1;
    readings.TempAutoSettle();
    EXPECT_FALSE(readings.IsAutoSettling());
    readings.Add(10);
    EXPECT_TRUE(readings.EnoughReadings());
    readings.ADCInput = 0;
    EXPECT_TRUE(readings.IsAutoSettling());
    EXPECT_FALSE(readings.EnoughReadings());
}

TEST(ElectrometerReadings, ClearLeavesTheResultAndExtremesBehind) {
    TElectrometerReadings readings;
    readings.ADCInput = 0;
    readings.SetAveraging(3);
    EXPECT_EQ(readings.Final(), 0);
    for (const double value : {4.0, 1.0, 2.0, 6.0}) {
        readings.Add(value);
    }
    EXPECT_EQ(readings.Final(1), 6);
    EXPECT_EQ(readings.Final(10), 13.0 / 4);
    readings.IgnoreAveraging = true;
    readings.Clear();
    EXPECT_EQ(readings.PreviousFinal, 3);
    EXPECT_EQ(readings.PreviousMaximum, 6);
    EXPECT_EQ(readings.PreviousMinimum, 1);
    EXPECT_EQ(readings.Count, 0);
    EXPECT_FALSE(readings.IgnoreAveraging);
    EXPECT_FALSE(readings.EnoughReadings());
    readings.SetAveraging(5000);
    EXPECT_EQ(readings.Averaging(), 1000);
    readings.SetAveraging(0);
    EXPECT_EQ(readings.Averaging(), 1);
    EXPECT_EQ(readings.StateAsString(),
              QStringLiteral("up=0 dwn=0 sm=0 tasc=0 cnt=0 zc=0 avg=1 ia=False asf=False as=False"));
}

TEST(ElectrometerReadings, AFullBufferDropsTheOldestConversion) {
    TElectrometerReadings readings;
    for (int i = 1; i <= TElectrometerReadings::Capacity + 5; ++i) {
        readings.Add(i);
    }
    EXPECT_EQ(readings.Count, TElectrometerReadings::Capacity);
    EXPECT_EQ(readings.Last(), TElectrometerReadings::Capacity + 5);
    EXPECT_EQ(readings.Final(2), TElectrometerReadings::Capacity + 4.5);
}

// ---- The auto-centring search ----

// A triangular peak of height 1000 at `Centre`, 1 amu wide at its foot.
double Peak(double Centre, double Mass) {
    return std::max(0.0, 1000 - std::abs(Mass - Centre) * 1000);
}

struct TCentringCase {
    double Start;   // where the filter is when the search starts
    double Centre;  // where the peak is
    double Found;
    double Intensity;
};

TEST(AutoCentering, FindsThePeakInsideTheWindowOrReportsTheNominalMass) {
    const TCentringCase cases[] = {
        {28, 28, 28, 1000},
        {28, 28.1, 28.1, 1000},
        {28, 27.85, 27.85, 1000},
        {28, 28.2, 28.2, 1000},
        // Still rising at a window limit: the peak is not inside, the reading at 28 stands.
        {28, 28.4, 28, 600},
        {28, 27.6, 28, 600},
        {28, 28.25, 28, 750},
    };
    for (const TCentringCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "peak at " << c.Centre << " from " << c.Start);
        TAutoCentering centre;
        centre.Start(c.Start);
        double mass = c.Start;
        int readings = 0;
        while (true) {
            ASSERT_LT(++readings, 30);
            const std::optional<double> next = centre.Next(mass, Peak(c.Centre, mass));
            if (!next) {
                break;
            }
            // The next mass goes to the head as "set mass %0.2f".
            mass = Format(QStringLiteral("%0.2f"), {*next}).toDouble();
            EXPECT_GE(mass, 27.75 - 1e-9);
            EXPECT_LE(mass, 28.3 + 1e-9);
        }
        EXPECT_FALSE(centre.Enabled);
        EXPECT_NEAR(centre.BestMass, c.Found, 1e-9);
        EXPECT_NEAR(centre.BestIntensity, c.Intensity, 1e-6);
    }
}

TEST(AutoCenteredMasses, CentresAreFoundByNominalMassForTenMinutes) {
    TAutoCenteredMasses cache;
    cache.Clear();
    for (const double mass : {44.0, 18.0, 28.0, 2.0}) {
        cache.SetLocation(mass + 0.1, mass);
    }
    cache.SetLocation(28.05, 28.00005);  // the same key: updated, not added
    EXPECT_EQ(cache.Count(), 4);
    ASSERT_NE(cache.ItemForMass(28), nullptr);
    EXPECT_DOUBLE_EQ(cache.ItemForMass(28)->Location, 28.05);
    EXPECT_DOUBLE_EQ(cache.ItemForMass(2)->Location, 2.1);
    EXPECT_DOUBLE_EQ(cache.ItemForMass(44.00009)->Location, 44.1);
    EXPECT_EQ(cache.ItemForMass(28.0002), nullptr);
    EXPECT_EQ(cache.ItemForMass(32), nullptr);

    const TDateTime found = cache.ItemForMass(18)->Centered;
    EXPECT_NE(cache.FreshItemForMass(18, found + 599.0 / 86400), nullptr);
    EXPECT_EQ(cache.FreshItemForMass(18, found + 601.0 / 86400), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
}

// ---- The reading commands against a scripted head ----

class ReadingCommands : public ::testing::Test {
protected:
    ReadingCommands() { MakeQuiet(Rig); }

    void Script(std::initializer_list<quint32> Codes) {
        for (const quint32 code : Codes) {
            Rig.Head->Script(vexo::opReadADC, THeadAnswer::WithData(Conversion(code)));
        }
    }

    TEngineRig Rig;
    TVexoConnection& Engine = *Rig.Engine;
};

TEST_F(ReadingCommands, AveragingTakesExactlyThatManyConversionsWithoutTheSemInverted) {
    ASSERT_EQ(Rig.Ask(1, QStringLiteral("SET AVERAGING 5")), QStringLiteral("1:OK"));
    Script({16777215 - 10, 16777215 - 20, 16777215 - 30, 16777215 - 40, 16777215 - 50});
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("READ ELECTROMETER_RAW")),
              QStringLiteral("2:3.0000000000000000E+001"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 5);
    EXPECT_DOUBLE_EQ(Engine.Readings().PreviousFinal, 30);
    EXPECT_EQ(Engine.Readings().Count, 0);
    EXPECT_DOUBLE_EQ(Engine.Head.LastRawRead, 50);
}

TEST_F(ReadingCommands, TheSemRunsTheOtherWay) {
    const struct {
        bool Sem;
        quint32 Code;
        const char* Reply;
    } cases[] = {
        {false, 0x000000, "1.6777215000000000E+007"},
        {false, 0xFFFFFF, "0.0000000000000000E+000"},
        {true, 0x000000, "0.0000000000000000E+000"},
        {true, 0x123456, "1.1930460000000000E+006"},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        Engine.Head.SemActive = c.Sem;
        Engine.Readings().PreviousFinal = 0;
        Script({c.Code});
        ++id;
        EXPECT_EQ(Rig.Ask(id, QStringLiteral("READ ELECTROMETER")),
                  QStringLiteral("%1:%2").arg(id).arg(c.Reply));
    }
}

TEST_F(ReadingCommands, ReplyFormatsOfTheThreeReadings) {
    Engine.Head.SemActive = true;
    const struct {
        const char* Text;
        quint32 Code;
        const char* Reply;
    } cases[] = {
        {"READ ELECTROMETER", 8388607, "8.3886070000000000E+006"},
        {"READ ELECTROMETER_RAW", 8388607, "8.3886070000000000E+006"},
        // The converter's input: -10..+10 V over the code range, reported the other way up.
        {"READ ELECTROMETER_VOLTAGE", 8388607, "1.00000006E+001"},
        {"READ ELECTROMETER_VOLTAGE", 0, "2.00000000E+001"},
        {"READ ELECTROMETER_VOLTAGE", 16777215, "0.00000000E+000"},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Engine.Readings().PreviousFinal = 0;
        Script({c.Code});
        ++id;
        EXPECT_EQ(Rig.Ask(id, QString::fromUtf8(c.Text)), QStringLiteral("%1:%2").arg(id).arg(c.Reply));
    }
    ASSERT_EQ(Rig.Ask(10, QStringLiteral("SET PRECISION 3")), QStringLiteral("10:OK"));
    Engine.Readings().PreviousFinal = 0;
    Script({1234567});
    EXPECT_EQ(Rig.Ask(11, QStringLiteral("READ ELECTROMETER")), QStringLiteral("11:1.235E+006"));
}

TEST_F(ReadingCommands, AMassIsSetBeforeTheReading) {
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ ELECTROMETER 28")).left(2), QStringLiteral("1:"));
    EXPECT_EQ(Rig.Head->SentOpcodes(), (QList<int>{vexo::opSetAllDacs, vexo::opReadADC}));
    EXPECT_DOUBLE_EQ(Engine.MassControl().LastMass, 28);
}

TEST_F(ReadingCommands, AShortReplyIsReadAgainButNotForever) {
    Engine.Head.SemActive = true;
    Rig.Head->Script(vexo::opReadADC, THeadAnswer::WithData(Hex("01 02")));
    Script({500});
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ ELECTROMETER")), QStringLiteral("1:5.0000000000000000E+002"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 2);

    // A head that never sends a conversion: the reading fails instead of hanging.
    Rig.Head->SetReply(vexo::opReadADC, QByteArray());
    Rig.Head->ClearSent();
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("READ ELECTROMETER")), QStringLiteral("2:!failed"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 10);
    EXPECT_TRUE(Rig.WaitIdle());
}

TEST_F(ReadingCommands, AFailedReadingLeavesNothingForTheNext) {
    Engine.Head.SemActive = true;
    ASSERT_EQ(Rig.Ask(1, QStringLiteral("SET AVERAGING 3")), QStringLiteral("1:OK"));
    Script({100, 100, 100});
    ASSERT_EQ(Rig.Ask(2, QStringLiteral("READ ELECTROMETER_RAW")),
              QStringLiteral("2:1.0000000000000000E+002"));
    // Two conversions far from the last result, then the head refuses the third.
    Script({0x400000, 0x400000});
    Rig.Head->Script(vexo::opReadADC, THeadAnswer::Refused());
    EXPECT_EQ(Rig.Ask(3, QStringLiteral("READ ELECTROMETER_RAW")), QStringLiteral("3:!failed"));
    ASSERT_TRUE(Rig.WaitIdle());

    // The next reading takes conversions of its own, and the failed one, which gave no result,
    // is no reference for the jump filter: three conversions and no re-measurement.
    Rig.Head->ClearSent();
    Script({100, 100, 100});
    EXPECT_EQ(Rig.Ask(4, QStringLiteral("READ ELECTROMETER_RAW")),
              QStringLiteral("4:1.0000000000000000E+002"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 3);
    EXPECT_DOUBLE_EQ(Engine.Readings().PreviousFinal, 100);
}

TEST_F(ReadingCommands, AHeadThatRefusesTheElectrometerInputFailsTheReadingOnce) {
    Engine.Readings().ADCInput = -1;
    for (int i = 0; i < 50; ++i) {
        Rig.Head->Script(vexo::opSetADCInput, THeadAnswer::Refused());
    }
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ ELECTROMETER")), QStringLiteral("1:!failed"));
    EXPECT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetADCInput), 1);
    EXPECT_EQ(Engine.Readings().ADCInput, -1);
    EXPECT_EQ(Rig.Replies(), QStringList{QStringLiteral("1:!failed")});
}

TEST_F(ReadingCommands, AJumpIsMeasuredAgainAgainstTheMidpoint) {
    Engine.Head.SemActive = true;
    Script({0x100000});
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ ELECTROMETER_RAW")),
              QStringLiteral("1:1.0485760000000000E+006"));
    // 4194304 against 1048576, then against 2621440 (too far still), then 3407872 (near enough).
    Rig.Head->ClearSent();
    Script({0x400000, 0x400000, 0x400000});
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("READ ELECTROMETER_RAW")),
              QStringLiteral("2:4.1943040000000000E+006"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 3);
    // A step within the threshold is taken at once.
    Rig.Head->ClearSent();
    Script({0x400000 + 1048576});
    EXPECT_EQ(Rig.Ask(3, QStringLiteral("READ ELECTROMETER_RAW")),
              QStringLiteral("3:5.2428800000000000E+006"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 1);
}

TEST_F(ReadingCommands, ASignalThatKeepsJumpingIsReportedAfterTenRetries) {
    Engine.Head.SemActive = true;
    Engine.Readings().PreviousFinal = 1;
    for (int i = 0; i < 20; ++i) {
        Script({i % 2 ? 0x000001u : 0xFFFFFFu});
    }
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ ELECTROMETER_RAW")).left(2), QStringLiteral("1:"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 11);
}

TEST_F(ReadingCommands, AfterASemChangeTheConverterIsFlushedAndTheSignalSettles) {
    Engine.Head.SemActive = true;
    Engine.Head.SEMChanged = true;
    // Five flushing conversions whose values go nowhere, then a settling run.
    Script({9000000, 9000000, 9000000, 9000000, 9000000, 100, 102, 101, 103, 102});
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ ELECTROMETER_RAW")),
              QStringLiteral("1:1.0200000000000000E+002"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 10);
    EXPECT_FALSE(Engine.Head.SEMChanged);
}

TEST_F(ReadingCommands, AnUnknownAdcInputIsSetToTheElectrometerFirst) {
    Engine.Readings().ADCInput = -1;
    Rig.Ask(1, QStringLiteral("READ ELECTROMETER"));
    const QList<int> sent = Rig.Head->SentOpcodes();
    ASSERT_GE(sent.size(), 7);
    EXPECT_EQ(sent.first(), vexo::opSetADCInput);
    EXPECT_EQ(sent.mid(1, 5), QList<int>(5, vexo::opReadADC));  // the switch's flushing reads
    EXPECT_EQ(Engine.Readings().ADCInput, 0);
}

TEST_F(ReadingCommands, StopEndsTheAveragingOfTheReadingInProgress) {
    ASSERT_EQ(Rig.Ask(1, QStringLiteral("SET AVERAGING 1000")), QStringLiteral("1:OK"));
    // STOP comes while the first conversion is on its way: that one is enough.
    Rig.Send(2, QStringLiteral("READ ELECTROMETER"));
    Rig.Send(3, QStringLiteral("STOP"));
    EXPECT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 1);
    // The reading itself is not answered; STOP is.
    EXPECT_EQ(Rig.Replies(), (QStringList{QStringLiteral("1:OK"), QStringLiteral("3:OK")}));
    EXPECT_EQ(Engine.Readings().Count, 0);
}

TEST_F(ReadingCommands, AutoCentringReadsAroundTheMassAndKeepsTheCentre) {
    Engine.Head.SemActive = true;
    // The head is at 28, then 27.95, 28.05, 28.10, 28.15: the peak is at 28.10.
    Script({500, 400, 600, 700, 650});
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ ELECTROMETER 28 AUTOCENTER")),
              QStringLiteral("1:7.0000000000000000E+002 28.10"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 5);
    // The RF words the head was tuned to, 300 per amu: 28, 27.95, 28.05, 28.10, 28.15.
    QList<int> rf;
    for (const QByteArray& request : Rig.Head->Sent()) {
        if (static_cast<quint8>(request.at(2)) == vexo::opSetAllDacs) {
            rf.append((static_cast<quint8>(request.at(9)) << 8) | static_cast<quint8>(request.at(10)));
        }
    }
    EXPECT_EQ(rf, (QList<int>{8400, 8385, 8415, 8430, 8445}));

    // The second reading of 28 goes straight to the centre and reads once.
    Rig.Head->ClearSent();
    Script({690});
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("READ ELECTROMETER 28 AUTOCENTER")),
              QStringLiteral("2:6.9000000000000000E+002 28.10"));
    EXPECT_EQ(Rig.Head->SentOpcodes(), (QList<int>{vexo::opSetAllDacs, vexo::opReadADC}));
    EXPECT_EQ(Rig.Head->Sent().first().mid(9), Hex("20 EE"));  // 28.1 * 300 = 8430

    // A new mass scale forgets the centres.
    ASSERT_EQ(Rig.Ask(3, QStringLiteral("SET ECU_RESOLUTION 300 0 2500 0 0 200 0 0")),
              QStringLiteral("3:OK"));
    EXPECT_EQ(Engine.AutoCenteredMasses().Count(), 0);
}

// The RF words the head was tuned to, in order (300 per amu here).
QList<int> TunedRFWords(const TTestHead& Head) {
    QList<int> rf;
    for (const QByteArray& request : Head.Sent()) {
        if (static_cast<quint8>(request.at(2)) == vexo::opSetAllDacs) {
            rf.append((static_cast<quint8>(request.at(9)) << 8) | static_cast<quint8>(request.at(10)));
        }
    }
    return rf;
}

// A search at 28 has read 28 and gone on to 27.95 when its reading ends early. What reads next
// must stay at its own mass: a search lives only as long as its reading.
TEST_F(ReadingCommands, ASearchLeftBehindMovesNoLaterReading) {
    const struct {
        const char* Name;
        bool StopWhileSettingTheNextMass;
    } cases[] = {{"its centring read failed", false}, {"STOP came while it set the next mass", true}};
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Head.SemActive = true;
        Engine.AutoCenteredMasses().Clear();
        Script({500});
        if (c.StopWhileSettingTheNextMass) {
            Rig.Head->Script(vexo::opSetAllDacs, THeadAnswer::WithData(QByteArray()));
            Rig.Head->Script(vexo::opSetAllDacs, THeadAnswer::Silent());
            Rig.Head->ClearSent();
            Rig.Send(++id, QStringLiteral("READ ELECTROMETER 28 AUTOCENTER"));
            ASSERT_TRUE(testsupport::WaitUntil([&] { return Rig.Head->SentCount(vexo::opSetAllDacs) == 2; }));
            Rig.Send(++id, QStringLiteral("STOP"));
            Rig.Head->AnswerLate(THeadAnswer::WithData(QByteArray()));
            ASSERT_TRUE(Rig.WaitIdle());
        } else {
            Rig.Head->Script(vexo::opReadADC, THeadAnswer::Refused());
            ++id;
            EXPECT_EQ(Rig.Ask(id, QStringLiteral("READ ELECTROMETER 28 AUTOCENTER")),
                      QStringLiteral("%1:!failed").arg(id));
            ASSERT_TRUE(Rig.WaitIdle());
        }

        Rig.Head->ClearSent();
        Script({300});
        ++id;
        EXPECT_EQ(Rig.Ask(id, QStringLiteral("READ ELECTROMETER 18")),
                  QStringLiteral("%1:3.0000000000000000E+002").arg(id));
        EXPECT_EQ(TunedRFWords(*Rig.Head), QList<int>{5400});
        EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 1);
        EXPECT_DOUBLE_EQ(Engine.MassControl().LastMass, 18);
        ASSERT_TRUE(Rig.WaitIdle());
    }
}

// STOP ends the averaging of the reading in progress; a search is one reading, so it ends
// there too instead of tuning and reading the rest of its window first.
TEST_F(ReadingCommands, StopEndsARunningSearch) {
    Engine.Head.SemActive = true;
    ASSERT_EQ(Rig.Ask(1, QStringLiteral("SET AVERAGING 3")), QStringLiteral("1:OK"));
    Rig.Head->SetReply(vexo::opReadADC, Conversion(300));
    Rig.Head->ClearSent();
    // Three conversions at 28, then the first at 27.95; the second is out when STOP comes.
    Script({500, 500, 500, 400});
    Rig.Head->Script(vexo::opReadADC, THeadAnswer::Silent());
    Rig.Send(2, QStringLiteral("READ ELECTROMETER 28 AUTOCENTER"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rig.Head->SentCount(vexo::opReadADC) == 5; }));
    Rig.Send(3, QStringLiteral("STOP"));
    Rig.Head->AnswerLate(THeadAnswer::WithData(Conversion(400)));
    ASSERT_TRUE(Rig.WaitIdle());

    EXPECT_EQ(TunedRFWords(*Rig.Head), (QList<int>{8400, 8385})) << "no mass tuned after STOP";
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 5);
    EXPECT_EQ(Rig.Replies(), (QStringList{QStringLiteral("1:OK"), QStringLiteral("3:OK")}));
    EXPECT_FALSE(Engine.AutoCentering().Enabled);
    EXPECT_EQ(Engine.AutoCenteredMasses().Count(), 0) << "a search cut short found no centre";
}

// With the low-mass changeover just below 28, a search at 28 crosses it on either side: each
// crossing switches the RF range with a reading of its own, taken with the filter parked. That
// reading is the range switch's, not a point of the search.
TEST_F(ReadingCommands, TheRangeSwitchesReadingIsNoPointOfTheSearch) {
    Engine.Head.SemActive = true;
    ASSERT_EQ(Rig.Ask(1, QStringLiteral("SET ECU_RESOLUTION 300 0 300 0 28 200 0 0")),
              QStringLiteral("1:OK"));
    Rig.Head->SetReply(vexo::opReadADC, Conversion(400));
    Rig.Head->ClearSent();
    Script({500});
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("READ ELECTROMETER 28 AUTOCENTER")),
              QStringLiteral("2:5.0000000000000000E+002 28.00"));
    QList<int> tuned = TunedRFWords(*Rig.Head);
    tuned.removeAll(0x8000);  // the filter parked for the range switch
    EXPECT_EQ(tuned, (QList<int>{8400, 8385, 8415}));
    EXPECT_GE(Rig.Head->SentCount(vexo::opSetRFGain), 2) << "both crossings switched the range";
}

// ---- Units ----

TEST(ReadingUnits, ResultsGoThroughTheGainAlignmentOfThePresentSetting) {
    TEngineRig rig;
    MakeQuiet(rig);
    TVexoConnection& engine = *rig.Engine;
    ASSERT_TRUE(engine.GainAlignment().SetAsString(
        QStringLiteral("T1000 100M 3 2.0\t10.0\nT2000 100M 3 3.0\t0.0\nF 100M 3 1.5\t0\nF 10G 4 9\t9\n")));
    const struct {
        int Sem;
        TAmpGain Gain;
        int DspGain;
        int AdcInput;
        TUnits Units;
        double Expected;
    } cases[] = {
        {1000, ag100M, 3, 0, uRaw, 210},
        {1400, ag100M, 3, 0, uRaw, 210},  // the nearest SEM voltage serves
        {1600, ag100M, 3, 0, uRaw, 300},
        {1500, ag100M, 3, 0, uRaw, 210},  // equally near: the first in the table
        {0, ag100M, 3, 0, uRaw, 150},
        {1000, ag100M, 2, 0, uRaw, 100},  // no entry for the converter gain
        {0, ag10G, 4, 0, uRaw, 100},      // the reference point is never corrected...
        {1000, ag10G, 4, 0, uRaw, 909},
        {0, ag10G, 4, 0, uRaw, 909},  // ...unless its entry was just found for another SEM
        {1000, ag100M, 3, 0, uPressure, 210e-12},
        {1000, ag100M, 3, 0, uAmps, 210e-9},
        {1000, ag100M, 3, 0, uVolts, 100 / 16777215.0 * 20},
        {1000, ag100M, 3, 0, uPercentage, (210 - 50) / (16777215.0 - 50) * 100},
        {1000, ag100M, 3, 1, uAmps, 100},  // other inputs are reported as read
    };
    engine.Head.PressureMultiplier = 1e-12;
    engine.NoiseFloors().CurrentMinimalSignal = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Sem << " " << c.Gain << " " << c.DspGain << " " << c.Units);
        engine.Head.SEMVoltage = c.Sem;
        engine.Head.CurrentGain = c.Gain;
        engine.Head.CurrentTGD.Gain = static_cast<quint8>(c.DspGain);
        engine.Readings().ADCInput = c.AdcInput;
        engine.Head.Units = c.Units;
        EXPECT_NEAR(vexo::readings::ToUnits(engine.Head, engine.Readings(), engine.NoiseFloors(),
                                            engine.GainAlignment(), 100),
                    c.Expected, std::abs(c.Expected) * 1e-12);
    }
}

TEST(ReadingUnits, TheAlignmentCommandsReplaceTheTable) {
    TEngineRig rig;
    MakeQuiet(rig);
    TVexoConnection& engine = *rig.Engine;
    engine.Head.SemActive = true;
    ASSERT_EQ(rig.Ask(1, QStringLiteral("SET GAIN_ALIGNMENT F 100M 3 2.0\t1.0")), QStringLiteral("1:OK"));
    ASSERT_EQ(rig.Ask(2, QStringLiteral("SET UNITS PRESSURE")), QStringLiteral("2:OK"));
    ASSERT_EQ(rig.Ask(3, QStringLiteral("SET PRESSURE_ALIGNMENT 0.5 0")), QStringLiteral("3:OK"));
    rig.Head->Script(vexo::opReadADC, THeadAnswer::WithData(Conversion(1000)));
    EXPECT_EQ(rig.Ask(4, QStringLiteral("READ ELECTROMETER")), QStringLiteral("4:1.0005000000000000E+003"));
    // An empty GAIN_ALIGNMENT leaves the table; an empty GAIN_DSP_ALIGNMENT empties it.
    ASSERT_EQ(rig.Ask(5, QStringLiteral("SET GAIN_ALIGNMENT")), QStringLiteral("5:OK"));
    EXPECT_EQ(engine.GainAlignment().Count(), 1);
    ASSERT_EQ(rig.Ask(6, QStringLiteral("SET GAIN_DSP_ALIGNMENT")), QStringLiteral("6:OK"));
    EXPECT_EQ(engine.GainAlignment().Count(), 0);
    // A text the table does not take empties it, and is still answered "OK".
    ASSERT_EQ(rig.Ask(7, QStringLiteral("SET GAIN_ALIGNMENT F 100M 3 2.0\t1.0")), QStringLiteral("7:OK"));
    EXPECT_EQ(engine.GainAlignment().Count(), 1);
    EXPECT_EQ(rig.Ask(8, QStringLiteral("SET GAIN_ALIGNMENT 100M F 3")), QStringLiteral("8:OK"));
    EXPECT_EQ(engine.GainAlignment().Count(), 0);
}

}  // namespace
}  // namespace enginetest
