// Noise floors: READ FLOORS measures a missing floor once (gain set, averaging 10 at 23.5 amu,
// then mass and averaging put back) and answers from the cache afterwards; the floor type
// picks the first number; a reading far below the floor invalidates it, low Faraday readings
// are raised to it.
#include "engine/NoiseFloors.h"

#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "engine/ReadingCommands.h"
#include "tests/engine/MeasureSupport.h"

namespace enginetest {
namespace {

// Largest 24-bit code; without the SEM a raw code becomes FullScale minus the code, so the tests
// pass FullScale - Value to get Value as the reading.
constexpr double FullScale = 16777215;

class NoiseFloors : public ::testing::Test {
protected:
    NoiseFloors() { MakeQuiet(Rig); }
    QString Ask(const QString& Text) {
        ++Id;
        return Rig.Ask(Id, Text);
    }
    // Records a floor for the engine's present gain and sample rate; Add takes max, average and
    // min in that order, so the arguments are passed reversed.
    TNoiseFloorData* AddFloor(double Min, double Average, double Max) {
        return Floors.Add(Engine.CurrentGain(), Engine.CurrentSampleRate(), 0, 0, Max, Average, Min);
    }

    TEngineRig Rig;
    TVexoConnection& Engine = *Rig.Engine;
    TNoiseFloors& Floors = Engine.NoiseFloors();
    int Id = 0;
};

TEST_F(NoiseFloors, AMissingFloorIsMeasuredOnceThenAnsweredFromTheCache) {
    ASSERT_EQ(Ask(QStringLiteral("SET AVERAGING 3")), QStringLiteral("1:OK"));
    // Every conversion reads 0x7FFF00, which without the SEM is 8388863.
    Rig.Head->SetReply(vexo::opReadADC, Hex("7F FF 00"));
    // All conversions are equal, so min, average and max each come out as 16777215 - 0x7FFF00 =
    // 16777215 - 8388352 = 8388863.
    const QString expected =
        QStringLiteral("2:8.38886300000000E+006 1.67772100000000E+007 0.00000000000000E+000");
    EXPECT_EQ(Ask(QStringLiteral("READ FLOORS")), expected);
    ASSERT_TRUE(Rig.WaitIdle());

    const QList<QByteArray> sent = Rig.Head->Sent();
    // Thirteen requests: the gain, the tune to 23.5 amu, ten conversions at averaging 10, and the
    // tune back to 0 amu.
    ASSERT_EQ(sent.size(), 13);
    EXPECT_EQ(sent.at(0), Hex("01 00 05 04"));                        // the present gain, 100M
    EXPECT_EQ(sent.at(1), Hex("01 00 43 12 5C 12 5C 80 00 1B 8A"));   // 23.5 amu
    EXPECT_EQ(sent.last(), Hex("01 00 43 00 96 00 96 80 00 00 00"));  // back to 0 amu
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadADC), 10);  // settled within one reading of averaging 10
    // The client's averaging of 3 is put back after the measurement ran at 10.
    EXPECT_EQ(Engine.Readings().Averaging(), 3);

    ASSERT_EQ(Floors.Count(), 1);
    const TNoiseFloorData& floor = *Floors.Items(0);
    EXPECT_EQ(floor.Gain, ag100M);
    EXPECT_EQ(floor.MaxNoise, 8388863);
    EXPECT_EQ(floor.AverageNoise, 8388863);
    EXPECT_EQ(floor.MinNoise, 8388863);
    EXPECT_EQ(Floors.CurrentFloor, &floor);
    EXPECT_DOUBLE_EQ(Floors.CurrentMinimalSignal, 8388863);

    // The second read finds the floor just stored, so nothing reaches the head.
    Rig.Head->ClearSent();
    EXPECT_EQ(Ask(QStringLiteral("READ FLOORS")), QStringLiteral("3") + expected.mid(1));
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
}

TEST_F(NoiseFloors, AFloorThatCannotBeMeasuredFailsTheRead) {
    // An empty reply holds no conversion, so the measurement fails and no floor record is kept.
    Rig.Head->SetReply(vexo::opReadADC, QByteArray());
    EXPECT_EQ(Ask(QStringLiteral("READ FLOORS")), QStringLiteral("1:!failed"));
    EXPECT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Floors.Count(), 0);
}

TEST_F(NoiseFloors, TheFloorTypeChoosesTheFirstNumber) {
    AddFloor(100, 200, 300);
    const struct {
        const char* Type;
        const char* First;
    } cases[] = {
        {"MAX", "3.00000000000000E+002"},     {"avg", "2.00000000000000E+002"},
        {"Min", "1.00000000000000E+002"},     {"NONE", "0.00000000000000E+000"},
        {"loudest", "0.00000000000000E+000"},  // an unknown type changes nothing
    };
    // Type names match in any case (MAX, avg, Min); the unknown type follows NONE and leaves it in
    // effect, hence 0 again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        const QString set = Ask(QStringLiteral("SET FLOORS_TYPE ") + QString::fromUtf8(c.Type));
        ASSERT_EQ(set, QStringLiteral("%1:OK").arg(Id));
        const QString floors = Ask(QStringLiteral("READ FLOORS"));
        EXPECT_EQ(floors,
                  QStringLiteral("%1:%2 1.67772100000000E+007 2.00000000000000E+002").arg(Id).arg(c.First));
    }
    // Each read is answered from the floor added directly, so no request goes to the head.
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
}

TEST_F(NoiseFloors, OneRecordPerGainAndRate) {
    TNoiseFloorData* first = AddFloor(1, 2, 3);
    TNoiseFloorData* again = AddFloor(4, 5, 6);
    Floors.Add(ag1G, Engine.CurrentSampleRate(), 0, 0, 9, 8, 7);
    // A second Add for the same gain and rate overwrites that record in place and returns the same
    // pointer; only the other gain makes a second record.
    EXPECT_EQ(first, again);
    EXPECT_EQ(Floors.Count(), 2);
    EXPECT_EQ(again->MinNoise, 4);
    EXPECT_EQ(Floors.FindItem(ag1G, Engine.CurrentSampleRate())->MaxNoise, 9);
    EXPECT_EQ(Floors.FindItem(ag10G, Engine.CurrentSampleRate()), nullptr);
    // CLEAR drops every record and resets the current floor pointer.
    EXPECT_EQ(Ask(QStringLiteral("CLEAR")), QStringLiteral("1:OK"));
    EXPECT_EQ(Floors.Count(), 0);
    EXPECT_EQ(Floors.CurrentFloor, nullptr);
}

TEST_F(NoiseFloors, ReadingsFarBelowInvalidateItAndLowFaradayReadingsAreRaisedToIt) {
    const struct {
        const char* Name;
        double Mass;
        bool Sem;
        bool Mask;
        int AdcInput;
        double Value;  // as oriented: what the reading is
        double Reading;
        bool FloorKept;
    } cases[] = {
        {"far below above 10 amu", 28, false, true, 0, 700, 700, false},
        {"within the spread", 28, false, true, 0, 900, 900, true},
        {"far below with the SEM", 28, true, true, 0, 700, 700, false},
        {"Faraday at 5 amu", 5, false, true, 0, 500, 1000, true},
        {"Faraday at 10 amu", 10, false, true, 0, 500, 1000, true},
        {"SEM at 5 amu", 5, true, true, 0, 500, 500, true},
        {"masking off", 5, false, false, 0, 500, 500, true},
        {"another input", 28, false, true, 1, 700, 700, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Floors.ClearFloors();
        // Floor min 1000, average 1100, max 1200: 700 is far below it and drops the floor at 28
        // amu with or without the SEM, 900 keeps it; at 5 and 10 amu a Faraday reading of 500 with
        // masking on is raised to the min, 1000, but not with the SEM, masking off or another ADC
        // input.
        Floors.CurrentFloor = AddFloor(1000, 1100, 1200);
        Engine.MassControl().LastMass = c.Mass;
        Engine.Head.SemActive = c.Sem;
        Engine.Head.MaskLowFaraday = c.Mask;
        Engine.Readings().ADCInput = c.AdcInput;
        Engine.Readings().Clear();
        // Non-SEM values go in as FullScale minus the value, so the oriented reading equals Value
        // before any raising.
        vexo::readings::AcceptRawReading(Engine.Head, Engine.Readings(), Engine.NoiseFloors(),
                                         Engine.MassControl().LastMass,
                                         c.Sem ? c.Value : FullScale - c.Value);
        EXPECT_DOUBLE_EQ(Engine.Readings().Last(), c.Reading);
        EXPECT_EQ(Floors.Count(), c.FloorKept ? 1 : 0);
        EXPECT_EQ(Floors.CurrentFloor != nullptr, c.FloorKept);
    }
}

TEST_F(NoiseFloors, ACachedFloorIsDescribedInTheDetailedLog) {
    Engine.SetShowDetailedLog(true);
    // In the log these show as hex: 1000 is 0003E8, 1100 is 00044C, 1200 is 0004B0, and the full
    // scale 16777215 is FFFFFF.
    AddFloor(1000, 1100, 1200);
    Ask(QStringLiteral("READ FLOORS"));
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("Cached noise floor found")));
    EXPECT_TRUE(Rig.LogContains(
        QStringLiteral("Noise for 100M min=0003E8, average=00044C, max=0004B0, aligned range = FFFFFF")));
}

TEST_F(NoiseFloors, TheVirtualInstrumentHasAFloorOfNoNoise) {
    // With connection type 2 the engine is virtual, and FindNoiseFloor answers with VirtualFloor
    // set to the asked gain instead of adding a record.
    Engine.Config.ConnectionType = 2;
    EXPECT_TRUE(Floors.FindNoiseFloor(ag1G, 50, Engine.VirtualMode(), Engine.EngineLog()));
    EXPECT_EQ(Floors.CurrentFloor, &Floors.VirtualFloor);
    EXPECT_EQ(Floors.VirtualFloor.Gain, ag1G);
    EXPECT_EQ(Floors.VirtualFloor.MaxNoise, 0);
    EXPECT_EQ(Floors.Count(), 0);
}

}  // namespace
}  // namespace enginetest
