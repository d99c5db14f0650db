// Mass control: the DAC words SET MASS sends in each DAC mode, the pole bias and the DC pair
// calibration, the RF range switch and the changeover rule, the DAC tables built from the
// alignment text (fit, extension rows, the 40-row limit, unreadable texts), SET DACS and the
// read-and-set requests.
#include "engine/MassControl.h"

#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "engine/DacTable.h"
#include "engine/ElectrometerReadings.h"
#include "tests/engine/MeasureSupport.h"

namespace enginetest {
namespace {

struct TMassCase {
    const char* Name;
    QStringList Setup;
    const char* Text;
    const char* Request;
};

const QString HighTableOnly = QStringLiteral("===\r\n1 100 50\r\n10 1000 500\r\n");

TEST(MassControl, SetMassSendsTheWordsOfEachDacMode) {
    const TMassCase cases[] = {
        // RF 2800 and DC 980 on both rods, intercept 32768.
        {"fixed rule", {"SET DACMODE NONE"}, "SET MASS 28", "01 00 43 03 D4 03 D4 80 00 0A F0"},
        // No alignment yet: the table mode falls back to the model, RF 300 and DC 200 per amu.
        {"model", {}, "SET MASS 28", "01 00 43 15 E0 15 E0 80 00 20 D0"},
        // 10 V of pole bias: 5461.25 counts up on rod A and down on rod B, each rounded.
        {"pole bias",
         {"SET ECU_RESOLUTION 300 0 2500 0 0 200 0 10"},
         "SET MASS 28",
         "01 00 43 2B 35 00 8B 80 00 20 D0"},
        // Rod B = (980 * 1 + 100 - 0) / 2.
        {"DC pair",
         {"SET DACMODE NONE", "SET DC_ALIGNMENT 1 100 2 0"},
         "SET MASS 28",
         "01 00 43 03 D4 02 1C 80 00 0A F0"},
        {"intercept",
         {"SET DACMODE NONE", "SET DAC 2 1000"},
         "SET MASS 28",
         "01 00 43 03 D4 03 D4 03 E8 0A F0"},
        {"RF only", {"SET DACMODE NONE", "SET RF_ONLY 1"}, "SET MASS 28", "01 00 43 00 00 00 00 80 00 0A F0"},
        // The head tunes itself from mass * 100.
        {"instrument", {"SET DACMODE INSTRUMENT"}, "SET MASS 28.5", "01 00 44 0B 22"},
        // The table 1 100 50 / 10 1000 500 in the full range: RF 550, DC 275.
        {"table", {"SET DAC_ALIGNMENT " + HighTableOnly}, "SET MASS 5.5", "01 00 43 01 13 01 13 80 00 02 26"},
        // Below 0.5 amu DC is taken at 0.7: RF 50, DC 35.
        {"table near zero",
         {"SET DAC_ALIGNMENT " + HighTableOnly},
         "SET MASS 0.5",
         "01 00 43 00 23 00 23 80 00 00 32"},
        // Beyond the last row the last two rows extrapolate (rows are extended to 310 here).
        {"table beyond",
         {"SET DAC_ALIGNMENT " + HighTableOnly},
         "SET MASS 320",
         "01 00 43 3E 80 3E 80 80 00 7D 00"},
        // RF 75000 is more than the full range gives: clamped, and the changeover moves.
        {"changeover", {}, "SET MASS 250", "01 00 43 C3 50 C3 50 80 00 FF FF"},
    };
    for (const TMassCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEngineRig rig;
        MakeQuiet(rig);
        int id = 0;
        for (const QString& setup : c.Setup) {
            ++id;
            ASSERT_EQ(rig.Ask(id, setup), QStringLiteral("%1:OK").arg(id)) << setup.toStdString();
        }
        rig.Head->ClearSent();
        ++id;
        EXPECT_EQ(rig.Ask(id, QString::fromUtf8(c.Text)), QStringLiteral("%1:OK").arg(id));
        ASSERT_EQ(rig.Head->Sent().size(), 1);
        EXPECT_EQ(rig.Head->Sent().first(), Hex(c.Request));
    }
}

class MassCommands : public ::testing::Test {
protected:
    MassCommands() { MakeQuiet(Rig); }
    QString Ask(const QString& Text) {
        ++Id;
        return Rig.Ask(Id, Text);
    }
    void Set(const QString& Text) {
        const QString reply = Ask(Text);
        ASSERT_EQ(reply, QStringLiteral("%1:OK").arg(Id)) << Text.toStdString();
    }

    TEngineRig Rig;
    TVexoConnection& Engine = *Rig.Engine;
    TMassControl& Mass = Engine.MassControl();
    int Id = 0;
};

TEST_F(MassCommands, TheMassAlreadySetIsNotSentAgainUntilTheWordsChange) {
    Set(QStringLiteral("SET MASS 28"));
    Set(QStringLiteral("SET MASS 28.0005"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetAllDacs), 1);
    EXPECT_DOUBLE_EQ(Mass.LastMass, 28);
    EXPECT_EQ(Mass.LastMassInt, 2800);
    // Words set directly stand for no mass: the next SET MASS tunes again.
    Set(QStringLiteral("SET DACS 0 2000"));
    EXPECT_DOUBLE_EQ(Mass.LastMass, -1);
    Set(QStringLiteral("SET MASS 28"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetAllDacs), 3);
    const QString dacs = Ask(QStringLiteral("READ DACS"));
    EXPECT_EQ(dacs, QStringLiteral("%1:5600 5600 32768 8400").arg(Id));
}

TEST_F(MassCommands, CrossingTheChangeoverSwitchesTheRFRange) {
    // Full range 300 per amu, low range 2500 per amu below 20 amu.
    Set(QStringLiteral("SET ECU_RESOLUTION 300 0 2500 0 20 200 0 0"));
    Set(QStringLiteral("SET MASS 10"));
    EXPECT_EQ(Rig.Head->Sent(),
              (QList<QByteArray>{Hex("01 00 43 80 00 80 00 00 00 80 00"), Hex("01 00 42 01"), Hex("01 00 01"),
                                 Hex("01 00 43 07 D0 07 D0 80 00 61 A8")}));
    EXPECT_TRUE(Engine.Head.RFGainLow);
    // The range change asks the next readings to settle and forgets the previous result.
    EXPECT_FALSE(Engine.Head.RFGainChanged);
    EXPECT_EQ(Engine.Readings().TempAutoSettleCount, 1);
    EXPECT_EQ(Engine.Readings().PreviousFinal, 0);

    Rig.Head->ClearSent();
    Set(QStringLiteral("SET MASS 30"));
    EXPECT_EQ(
        Rig.Head->SentOpcodes(),
        (QList<int>{vexo::opSetAllDacs, vexo::opSetRFGain, vexo::opReadADC, vexo::opReadADC, vexo::opReadADC,
                    vexo::opReadADC, vexo::opReadADC, vexo::opReadADC, vexo::opReadADC, vexo::opSetAllDacs}));
    EXPECT_EQ(Rig.Head->Sent().at(1), Hex("01 00 42 00"));
    EXPECT_EQ(Rig.Head->Sent().last(), Hex("01 00 43 17 70 17 70 80 00 23 28"));
    EXPECT_FALSE(Engine.Head.RFGainLow);
}

TEST_F(MassCommands, AMassBeyondTheFullRangeMovesTheChangeoverBelowIt) {
    Set(QStringLiteral("SET MASS 250"));
    EXPECT_DOUBLE_EQ(Mass.LowMassChangeover, 249.9);
    // Lower masses are the low range's now.
    Rig.Head->ClearSent();
    Set(QStringLiteral("SET MASS 100"));
    EXPECT_TRUE(Engine.Head.RFGainLow);
    EXPECT_EQ(Rig.Head->Sent().last(), Hex("01 00 43 4E 20 4E 20 80 00 FF FF"));  // 100 * 2500, clamped
}

TEST_F(MassCommands, DacWordsInTheirThreeForms) {
    const struct {
        const char* Text;
        const char* Request;
    } cases[] = {
        {"SET DACS 1000 2000", "01 00 43 07 D0 07 D0 80 00 03 E8"},
        {"SET DACS 1000 2000 28", "01 00 43 07 D0 07 D0 80 00 03 E8"},
        {"SET DACS 1 2 3 4", "01 00 43 00 01 00 02 00 03 00 04"},
        {"SET DACS $8000 2000", "01 00 43 07 D0 07 D0 80 00 80 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Rig.Head->ClearSent();
        Set(QString::fromUtf8(c.Text));
        EXPECT_EQ(Rig.Head->Sent(), QList<QByteArray>{Hex(c.Request)});
    }
    EXPECT_EQ(Mass.LastMassInt, 0);  // the last form names no mass and none is set
    // The pole bias applies to every form with a DC pair.
    Mass.PoleBias = 10;
    Rig.Head->ClearSent();
    Set(QStringLiteral("SET DACS 1000 20000"));
    EXPECT_EQ(Rig.Head->Sent(), QList<QByteArray>{Hex("01 00 43 63 75 38 CB 80 00 03 E8")});
}

TEST_F(MassCommands, ReadAndSetReadsHereThenTunes) {
    Rig.Head->Script(vexo::opReadSetDacs, THeadAnswer::WithData(Conversion(16777215 - 1234)));
    EXPECT_EQ(Ask(QStringLiteral("READ ADC_SET_MASS 28")), QStringLiteral("1:1.2340000000000000E+003"));
    EXPECT_EQ(Rig.Head->Sent(), QList<QByteArray>{Hex("01 00 4B 15 E0 15 E0 80 00 20 D0")});
    EXPECT_DOUBLE_EQ(Mass.LastMass, 28);
    EXPECT_DOUBLE_EQ(Engine.Readings().PreviousFinal, 1234);
    EXPECT_EQ(Engine.Readings().Count, 0);
    // The reading is what it is for: sent even at the mass already set.
    Rig.Head->Script(vexo::opReadSetDacs, THeadAnswer::WithData(Conversion(16777215 - 1234)));
    EXPECT_EQ(Ask(QStringLiteral("READ ADC_SET_MASS 28")).left(2), QStringLiteral("2:"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadSetDacs), 2);

    Rig.Head->ClearSent();
    Rig.Head->Script(vexo::opReadSetDacs, THeadAnswer::WithData(Conversion(16777215 - 77)));
    EXPECT_EQ(Ask(QStringLiteral("READ ADC_SET_DACS 1000 2000")),
              QStringLiteral("3:7.7000000000000000E+001"));
    EXPECT_EQ(Rig.Head->Sent(), QList<QByteArray>{Hex("01 00 4B 07 D0 07 D0 80 00 03 E8")});
    EXPECT_DOUBLE_EQ(Mass.LastMass, -1);
}

TEST_F(MassCommands, ReadAndSetWithoutAConversionIsSentAgainButNotForever) {
    // A reply too short to hold a conversion is no reading: the request goes out again, and the
    // client hears only the reading.
    Rig.Head->Script(vexo::opReadSetDacs, THeadAnswer::WithData(Hex("12")));
    Rig.Head->Script(vexo::opReadSetDacs, THeadAnswer::WithData(Conversion(16777215 - 55)));
    EXPECT_EQ(Ask(QStringLiteral("READ ADC_SET_MASS 30")), QStringLiteral("1:5.5000000000000000E+001"));
    EXPECT_EQ(Rig.Head->Sent(), QList<QByteArray>(2, Hex("01 00 4B 17 70 17 70 80 00 23 28")));
    EXPECT_DOUBLE_EQ(Mass.LastMass, 30);
    EXPECT_DOUBLE_EQ(Engine.Readings().PreviousFinal, 55);

    // A head that never sends one: the reading fails after ten requests, answered once.
    Rig.Head->ClearSent();
    EXPECT_EQ(Ask(QStringLiteral("READ ADC_SET_DACS 1000 2000")), QStringLiteral("2:!failed"));
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadSetDacs), 10);
    EXPECT_EQ(Rig.Replies(),
              (QStringList{QStringLiteral("1:5.5000000000000000E+001"), QStringLiteral("2:!failed")}));
}

// ---- The DAC alignment ----

TEST_F(MassCommands, AlignmentAfterTheSeparatorFillsTheFullRangeTable) {
    Set(QStringLiteral("SET DAC_ALIGNMENT ") + HighTableOnly);
    EXPECT_EQ(Mass.DacTableLow.Count, 0);
    const TDacTable& table = Mass.DacTableHigh;
    ASSERT_EQ(table.Count, 17);  // 1, 10, then 30, 50 ... 310
    for (int i = 0; i < table.Count; ++i) {
        const double mass = i == 0 ? 1 : i == 1 ? 10 : 10 + 20 * (i - 1);
        SCOPED_TRACE(mass);
        EXPECT_DOUBLE_EQ(table.Items[size_t(i)].Mass, mass);
        EXPECT_NEAR(table.Items[size_t(i)].RF, 100 * mass, 1e-6);
        EXPECT_NEAR(table.Items[size_t(i)].DC, 50 * mass, 1e-6);
    }
    EXPECT_NEAR(Mass.MassMult, 100, 1e-9);
    EXPECT_NEAR(Mass.MassOffset, 0, 1e-9);
    EXPECT_NEAR(Mass.FullDCMult, 50, 1e-9);
    EXPECT_EQ(Mass.DacMode, dmTable);
    EXPECT_EQ(Engine.Config.dacAlignment, HighTableOnly.trimmed());
}

TEST_F(MassCommands, ThreeRowsGetAnExtrapolatedRowThenModelRows) {
    Set(QStringLiteral("SET DAC_ALIGNMENT 1 100 50\n2 200 100\n4 400 200"));
    const TDacTable& table = Mass.DacTableLow;
    EXPECT_NEAR(Mass.LowMassMult, 100, 1e-9);
    EXPECT_NEAR(Mass.LowDCMult, 50, 1e-9);
    ASSERT_EQ(table.Count, 19);  // 3 rows, 12 (4 + 4 * 2), then 32 ... 312
    EXPECT_DOUBLE_EQ(table.Items[3].Mass, 12);
    EXPECT_DOUBLE_EQ(table.Items[3].RF, 1200);
    EXPECT_DOUBLE_EQ(table.Items[3].DC, 600);
    // Above the changeover the full range's model (300 and 200 per amu) extends the table.
    EXPECT_DOUBLE_EQ(table.Items[4].Mass, 32);
    EXPECT_DOUBLE_EQ(table.Items[4].RF, 9600);
    EXPECT_DOUBLE_EQ(table.Items[4].DC, 6400);
    EXPECT_DOUBLE_EQ(table.Last().Mass, 312);
}

TEST_F(MassCommands, ARowWhoseRFFallsIsDropped) {
    Set(QStringLiteral("SET DAC_ALIGNMENT 1 100 50 2 90 40\t3 300 150"));
    ASSERT_GE(Mass.DacTableLow.Count, 2);
    EXPECT_DOUBLE_EQ(Mass.DacTableLow.Items[0].Mass, 1);
    EXPECT_DOUBLE_EQ(Mass.DacTableLow.Items[1].Mass, 3);
    EXPECT_DOUBLE_EQ(Mass.DacTableLow.Items[2].Mass, 23);
}

TEST_F(MassCommands, UnreadableAlignmentsAreAnsweredFailed) {
    const QString earlier = QStringLiteral("1 100 50\n2 200 100\n===\n5 500 250\n9 900 450");
    const struct {
        const char* Name;
        QString Text;
        const char* Reply;
        int Low;   // rows of the low table afterwards; -1: as before
        int High;  // rows of the high table afterwards; -1: as before
        bool Kept;
    } cases[] = {
        {"a word", QStringLiteral("1 2 x"), "failed", 0, -1, false},
        {"a row cut short", QStringLiteral("1 100 50\n2 200"), "failed", 0, -1, false},
        {"the high part", QStringLiteral("1 100 50\n2 200 100\n===\n5 500 x"), "failed", 17, 0, false},
        {"no line through one mass", QStringLiteral("1 100 50\n1 200 100"), "failed", 0, -1, false},
        {"41 rows",
         [] {
             QString text;
             for (int m = 1; m <= 41; ++m) {
                 text += QStringLiteral("%1 %2 %3\n").arg(m).arg(100 * m).arg(50 * m);
             }
             return text;
         }(),
         "failed", 0, -1, false},
        {"decimal commas", QStringLiteral("1,5 150 75\n2,5 250 125"), "OK", 17, -1, true},
        {"empty parts", QStringLiteral("==="), "OK", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Set(QStringLiteral("SET DAC_ALIGNMENT ") + earlier);
        const int low = Mass.DacTableLow.Count;
        const int high = Mass.DacTableHigh.Count;
        const QString reply = Ask(QStringLiteral("SET DAC_ALIGNMENT ") + c.Text);
        EXPECT_EQ(reply, QStringLiteral("%1:%2").arg(Id).arg(c.Reply));
        EXPECT_EQ(Mass.DacTableLow.Count, c.Low < 0 ? low : c.Low);
        EXPECT_EQ(Mass.DacTableHigh.Count, c.High < 0 ? high : c.High);
        EXPECT_EQ(Mass.OriginalDacAlignment, c.Text.trimmed());
        EXPECT_EQ(Engine.Config.dacAlignment, c.Kept ? c.Text.trimmed() : earlier);
    }
}

TEST_F(MassCommands, TheExtensionStopsWhenTheTableIsFull) {
    const struct {
        int Rows;
        double LastMass;
    } cases[] = {
        {25, 309},  // 25 rows, 29, then 49 ... 309: exactly 40
        {26, 290},  // 26 rows, 30, then 50 ... 290: the table is full before 300
        {40, 40},   // no room even for the extrapolated row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rows);
        QString text;
        for (int m = 1; m <= c.Rows; ++m) {
            text += QStringLiteral("%1 %2 %3\n").arg(m).arg(100 * m).arg(50 * m);
        }
        Set(QStringLiteral("SET DAC_ALIGNMENT ") + text);
        EXPECT_EQ(Mass.DacTableLow.Count, TDacTable::MaxRows);
        EXPECT_DOUBLE_EQ(Mass.DacTableLow.Last().Mass, c.LastMass);
    }
}

TEST(DacTable, InterpolatesBetweenTheRowsAroundTheMass) {
    TDacTable table;
    ASSERT_TRUE(vexo::ParseDacTable(QStringLiteral("1 100 10\n2 300 20\n2 400 30\n4 500 50"), table));
    const struct {
        double Mass;
        double RF;
        double DC;
    } cases[] = {
        {1, 100, 10}, {1.5, 200, 15}, {2, 300, 20},  // the first row not below the mass
        {3, 450, 40}, {5, 550, 60},                  // beyond the last row: extrapolated
        {0, -100, 7}, {0.5, 0, 7},                   // DC at 0.7 up to 0.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mass);
        double rf = 0;
        double dc = 0;
        table.Interpolate(c.Mass, rf, dc);
        EXPECT_DOUBLE_EQ(rf, c.RF);
        EXPECT_DOUBLE_EQ(dc, c.DC);
    }
}

}  // namespace
}  // namespace enginetest
