// The SET family: the request bytes of every row that talks to the head, the parse errors,
// what each row changes in the engine after the reply, and the guarded emission switch.
#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "tests/engine/EngineRig.h"

namespace enginetest {
namespace {

// One row of the request table: the protocol the rig connects with, the client's text, the payload
// expected among the packets sent, and the whole reply. Every row is asked with identifier 1, so
// the default reply is "1:OK".
struct TSetCase {
    int Protocol;
    const char* Text;
    const char* Request;  // a payload sent; nullptr: nothing is sent
    // The rows for protocol 7 override this with "1:<no data>", because there the engine answers
    // without sending anything.
    const char* Reply = "1:OK";
};

// Worked rows: SEM_VOLTAGE 3000 gives 0F FF, the 12-bit top (4095), and -5 gives 00 00. DAC 2 50%
// gives 80 00 (32768). DACS 100 200 300 400 gives 0064 00C8 012C 0190. The DATETIME fields go out
// as BCD, digits as written: hour, minute, second, two-digit year, month, day. AMP_BANDWIDTH codes
// are not in order of rate: 1000→00, 250→02, 10→07, 30→08.
TEST(SetCommands, RequestBytesOfEachRow) {
    const TSetCase cases[] = {
        {8, "SET FOCUS -70", "01 00 50 01 02 07 9D"},
        {8, "SET FOCUS -200", "01 00 50 01 02 0D 0E"},  // clamped to -120: 3341.52
        {8, "SET EENERGY -70", "01 00 50 01 03 07 9D"},
        {8, "SET SOURCE_VOLTAGE 20", "01 00 50 01 01 0F FF"},
        {8, "SET SOURCE_CURRENT 0", "01 00 50 01 00 00 29"},  // clamped to 0.1: 40.95
        {8, "SET SEM_VOLTAGE 800", "01 00 50 02 03 05 1E"},
        {8, "SET SEM_VOLTAGE 3000", "01 00 50 02 03 0F FF"},
        {8, "SET SEM_VOLTAGE -5", "01 00 50 02 03 00 00"},
        {8, "SET USER_DAC 1 100", "01 00 50 02 01 00 64"},
        {8, "SET USER_DAC 2 $FFFF", "02 00 50 02 02 FF FF"},
        {8, "SET RF_FREQ 2.1288", "01 00 41 15 CC 85 7F"},
        {8, "SET AMP_GAIN 100g", "01 00 05 01"},
        {8, "SET AMP_GAIN 10G", "01 00 05 02"},
        {8, "WRITE AMP_GAIN 1G", "01 00 05 03"},
        {8, "SET AMP_GAIN 100M", "01 00 05 04"},
        {8, "SET AMP_BANDWIDTH 1000", "01 00 04 00"},
        {8, "SET AMP_BANDWIDTH 250", "01 00 04 02"},
        {8, "SET AMP_BANDWIDTH 10", "01 00 04 07"},
        {8, "SET AMP_BANDWIDTH 30", "01 00 04 08"},
        {8, "SET HT on", "01 00 21 01"},
        {8, "SET HT OFF", "01 00 21"},
        {8, "SET RF_GAIN HIGH", "01 00 42 00"},
        {8, "SET RF_GAIN 1", "01 00 42 00"},
        {8, "SET RF_GAIN low", "01 00 42 01"},
        {8, "SET STREAM 3", "01 00 62 03"},
        {8, "SET PUMPS 2 0", "01 00 63 02"},
        {8, "SET VACUUM_PUMP 1", "01 00 64 01"},
        {8, "SET STREAMS_PUMPS 1 2", "01 00 67 12 00"},
        {8, "SET STREAMS_PUMPS 1 18 3", "01 00 67 12 03"},
        {7, "SET STREAMS_PUMPS 1 2", nullptr, "1:<no data>"},
        {8, "SET SERIAL_BUS_SPEED 5", "01 00 A4 02"},
        {7, "SET SERIAL_BUS_SPEED 1", nullptr, "1:<no data>"},
        {8, "SET OUTPUT 3 1", "01 00 66 03 01"},
        {8, "SET DATETIME 2024 12 31 23 59 7", "01 00 A3 23 59 07 24 12 31 03"},
        {8, "SET REGISTER 5 6", "01 00 02 05 06"},
        {8, "SET 3REGISTERS 4 1 2 3", "01 00 08 04 01 02 03"},
        {8, "SET DAC 2 50%", "01 00 40 02 80 00"},
        {8, "SET DAC 1 1234", "01 00 40 01 04 D2"},
        {8, "SET RF_TEMP 1 2 3 4 5", "01 00 54 01 00 02 00 03 00 04 00 05"},
        {6, "SET RF_TEMP 1 2 3 4 5", nullptr},
        {8, "SET TGD 3 3 5", "01 00 25 01 03 00 13"},
        {8, "SET TGD 0 9 9000", "01 00 25 00 04 1F 40"},
        {6, "SET TGD 3 3 5", "01 00 08 05 2C 20 13"},
        {8, "SET CUSTOM 119 5", "01 00 77 77 05"},
        {8, "SET CUSTOM $A0", "01 00 A0 A0"},
        {8, "SET ADC_INPUT 0", "01 00 07 00"},
        {8, "SET DACS 0 2000", "01 00 43 07 D0 07 D0 80 00 00 00"},
        {8, "SET DACS 100 200 300 400", "01 00 43 00 64 00 C8 01 2C 01 90"},
        // No alignment yet: the linear model, RF 300 and DC 200 per amu.
        {8, "SET MASS 28", "01 00 43 15 E0 15 E0 80 00 20 D0"},
        {8, "SET UNITS furlongs", nullptr},
        {8, "SET MASS_MULT 300", nullptr, "1:!Error: unknown command"},
        {8, "SET UNUSED", nullptr, "1:!Error: unknown command"},
        {8, "SET DAC_ALIGNMENT 1 2 3", nullptr},
        {8, "SET DAC_ALIGNMENT 1 2 x", nullptr, "1:failed"},
        {8, "SET DC_ALIGNMENT 1 2 x 4", nullptr, "1:failed"},
    };
    // Each row gets a fresh rig, so packets left over from an earlier row can never satisfy a
    // later row's check.
    for (const TSetCase& c : cases) {
        // The trace names both the text and the protocol, because the same text appears under
        // different protocols with different bytes.
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QString::fromUtf8(c.Text)).arg(c.Protocol).toStdString());
        TEngineRig rig;
        rig.ConnectQuietly(c.Protocol);
        EXPECT_EQ(rig.Ask(1, QString::fromUtf8(c.Text)), QString::fromUtf8(c.Reply));
        // Packets go out after the reply, so the sent list is only complete once the engine is
        // idle.
        ASSERT_TRUE(rig.WaitIdle());
        // The check uses contains, not equality: the row only asserts its own payload, and other
        // packets the command sends do not fail it.
        if (c.Request) {
            EXPECT_TRUE(rig.Head->Sent().contains(Hex(c.Request))) << rig.Head->Sent().size();
        } else {
            EXPECT_TRUE(rig.Head->Sent().isEmpty());
        }
    }
}

// Every parameter fault comes back as "!Error: <message> failed" and sends nothing to the head. HT
// reports "Expected ON or OFF" for no value, a wrong word, and two values alike.
TEST(SetCommands, ParameterErrorsAreParseErrors) {
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"SET USER_DAC 3 100", "Channel must be 0, 1 or 2!"},
        {"SET USER_DAC 1 70000", "Parameter value \"70000\" is not a valid 2-byte number!"},
        {"SET AMP_GAIN 5G", "SET AmpGain, unknown parameter"},
        {"SET AMP_GAIN", "Incorrect number of parameters"},
        {"SET HT maybe", "Expected ON or OFF"},
        {"SET HT ON OFF", "Expected ON or OFF"},
        {"SET HT", "Expected ON or OFF"},
        {"SET DEGAS 1", "Degas disabled, sorry"},
        {"SET PUMPS 2", "Incorrect number of parameters"},
        {"SET DAC 1 70000", "Parameter value \"70000\" is not a valid 2-byte number!"},
        {"SET DACS 1 70000", "Parameter value \"70000\" is not a valid 2-byte number!"},
        {"SET DACS 1", "Incorrect number of parameters"},
        {"SET EMISSION ON", "Parameter value \"ON\" is not a valid number!"},
        {"SET SETTLING_TIME 1 x", "Parameter value \"x\" is not a valid number!"},
        {"SET DATETIME 2024 2 30 0 0 0", "Invalid argument to date encode"},
        {"SET RF_FREQ fast", "Parameter value \"fast\" is not a valid number!"},
        {"SET ECU_RESOLUTION 1 2 3", "Incorrect number of parameters"},
        {"SET PRESSURE_ALIGNMENT 2", "Incorrect number of parameters"},
        {"SET CUSTOM", "Incorrect number of parameters"},
        {"SET PRECISION -4", "Format '%0.-4e' invalid or incompatible with argument"},
        {"SET RF_ONLY", "Incorrect number of parameters"},
        {"SET RF_ONLY yes", "Parameter value \"yes\" is not a valid number!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TEngineRig rig;
        rig.ConnectQuietly(8);
        EXPECT_EQ(rig.Ask(1, QString::fromUtf8(c.Text)),
                  QStringLiteral("1:!Error: %1 failed").arg(QString::fromUtf8(c.Error)));
        EXPECT_TRUE(rig.Head->Sent().isEmpty());
    }
}

// One rig connected at protocol 8 is shared by every Set in a test. Engine is bound from Rig,
// which works only because Rig is declared first and so constructed first.
class SetEffects : public ::testing::Test {
protected:
    SetEffects() { Rig.ConnectQuietly(8); }
    // Identifiers count up from 1, so each reply is checked against its own command.
    void Set(const char* Text) {
        const int id = ++Id;
        EXPECT_EQ(Rig.Ask(id, QString::fromUtf8(Text)), QStringLiteral("%1:OK").arg(id)) << Text;
    }

    TEngineRig Rig;
    int Id = 0;
    TVexoConnection& Engine = *Rig.Engine;
};

// The rig points CurrentFloor at a local floor so the test can see the gain change drop it.
// AVERAGING is clamped into 1..1000: 0 becomes 1 and 5000 becomes 1000.
TEST_F(SetEffects, AmplifierSettingsTakeEffectAfterTheReply) {
    TNoiseFloorData floor;
    Engine.NoiseFloors().CurrentFloor = &floor;
    const int settling = Engine.Readings().TempAutoSettleCount;
    Set("SET AMP_GAIN 10g");
    EXPECT_EQ(Engine.CurrentGain(), ag10G);
    EXPECT_EQ(Engine.NoiseFloors().CurrentFloor, nullptr);
    EXPECT_EQ(Engine.Readings().TempAutoSettleCount, settling + 1);
    Set("SET AMP_BANDWIDTH 250");
    EXPECT_EQ(Engine.CurrentSampleRate(), 250);
    EXPECT_TRUE(Engine.Head.SampleRateChanged);
    Set("SET AVERAGING 0");
    EXPECT_EQ(Engine.Readings().Averaging(), 1);
    Set("SET AVERAGING 5000");
    EXPECT_EQ(Engine.Readings().Averaging(), 1000);
    // The second value is written with a decimal comma, "0,2", and is still read as 0.2. The
    // trailing AUTO sets AutoSettling, and the next line, which leaves it out, clears it.
    Set("SET SETTLING_TIME 1.5 0,2 AUTO");
    EXPECT_DOUBLE_EQ(Engine.Head.SetMassDelay, 1.5);
    EXPECT_DOUBLE_EQ(Engine.Head.MinMassChange, 0.2);
    EXPECT_TRUE(Engine.Readings().AutoSettling);
    Set("SET SETTLING_TIME 1 2");
    EXPECT_FALSE(Engine.Readings().AutoSettling);
    Set("SET ADC_INPUT 3");
    // The ADC input is only recorded once the request has gone out, hence the wait before the
    // check.
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Engine.Readings().ADCInput, 3);
    // The three setting opcodes go out in command order, followed by five packets whose opcode
    // byte is 1.
    EXPECT_EQ(Rig.Head->SentOpcodes(),
              (QList<int>{vexo::opSetGain, vexo::opSetBandwidth, vexo::opSetADCInput, 1, 1, 1, 1, 1}));
}

// STREAM with no delay waits 1000 ms, while the trailing values of PUMPS and AMP_GAIN give the
// wait in milliseconds.
TEST_F(SetEffects, InletCommandsWaitAfterTheReply) {
    Set("SET STREAM 2");
    Set("SET PUMPS 1 250");
    Set("SET AMP_GAIN 1G 40");
    EXPECT_EQ(Rig.Sleeps, (QList<int>{1000, 250, 40}));
}

TEST_F(SetEffects, SemVoltageIsFollowedByARawReading) {
    Set("SET SEM_VOLTAGE 800");
    EXPECT_EQ(Engine.Head.SEMVoltage, 800);
    EXPECT_TRUE(Engine.Head.SemActive);
    ASSERT_TRUE(Rig.WaitIdle());
    // The reading that follows flushes the converter five times, then settles on the level
    // conversions (six equal in a row) before it takes one.
    EXPECT_FALSE(Engine.Head.SEMChanged);
    // The twelve opcode-1 packets follow the comment above: 5 flushes plus 6 equal conversions
    // plus the 1 taken.
    EXPECT_EQ(Rig.Head->SentOpcodes(), (QList<int>{vexo::opSet12BitDAC, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    Set("SET SEM_VOLTAGE 0");
    EXPECT_FALSE(Engine.Head.SemActive);
}

TEST_F(SetEffects, RFSettingsAreKept) {
    Set("SET RF_FREQ 2.1288");
    EXPECT_DOUBLE_EQ(Engine.Head.RFFrequency, 2.1288);
    Set("SET RF_GAIN LOW");
    EXPECT_TRUE(Engine.Head.RFGainLow);
    EXPECT_TRUE(Engine.Head.RFGainChanged);
    Set("SET RF_GAIN high");
    EXPECT_FALSE(Engine.Head.RFGainLow);
    Set("SET RF_ONLY 1");
    EXPECT_TRUE(Engine.MassControl().RF_Only);
    // Only channel 2 feeds DCIntercept; DAC 1 leaves the 1000 in place.
    Set("SET DAC 2 1000");
    EXPECT_EQ(Engine.MassControl().DCIntercept, 1000);
    Set("SET DAC 1 5");
    EXPECT_EQ(Engine.MassControl().DCIntercept, 1000);
}

// Unknown UNITS and FLOORS_TYPE names keep the old value, but an unknown DACMODE resets it to
// dmNone. With no values, PRESSURE_ALIGNMENT resets to 1 and 0 and DC_ALIGNMENT resets the offset
// to 0. GAIN_ALIGNMENT with no values keeps the old text, and GAIN_DSP_ALIGNMENT with none clears
// it. None of these reach the head.
TEST_F(SetEffects, EngineSettingsChangeOnlyForKnownNames) {
    Set("SET UNITS volts");
    EXPECT_EQ(Engine.Head.Units, uVolts);
    Set("SET UNITS furlongs");
    EXPECT_EQ(Engine.Head.Units, uVolts);
    Set("SET FLOORS_TYPE min");
    EXPECT_EQ(Engine.NoiseFloors().FloorsType, TFloorsType::ftMin);
    Set("SET FLOORS_TYPE lowest");
    EXPECT_EQ(Engine.NoiseFloors().FloorsType, TFloorsType::ftMin);
    Set("SET DACMODE Server");
    EXPECT_EQ(Engine.MassControl().DacMode, dmServer);
    Set("SET DACMODE guess");
    EXPECT_EQ(Engine.MassControl().DacMode, dmNone);
    Set("SET PRECISION 4");
    EXPECT_EQ(Engine.Head.ReadingFormat, QStringLiteral("%0.4e"));
    Set("SET PRESSURE_ALIGNMENT 2 0,5");
    EXPECT_DOUBLE_EQ(Engine.Head.PressureMultiplier, 2);
    EXPECT_DOUBLE_EQ(Engine.Head.PressureOffset, 0.5);
    Set("SET PRESSURE_ALIGNMENT");
    EXPECT_DOUBLE_EQ(Engine.Head.PressureMultiplier, 1);
    EXPECT_DOUBLE_EQ(Engine.Head.PressureOffset, 0);
    Set("SET GAIN_ALIGNMENT a b c");
    Set("SET GAIN_ALIGNMENT");
    EXPECT_EQ(Engine.Head.GainAlignment, QStringLiteral("a b c"));
    Set("SET GAIN_DSP_ALIGNMENT");
    EXPECT_EQ(Engine.Head.GainAlignment, QString());
    Set("SET DC_ALIGNMENT 2 3 4 5");
    EXPECT_DOUBLE_EQ(Engine.MassControl().DCdacBOffset, 5);
    Set("SET DC_ALIGNMENT");
    EXPECT_DOUBLE_EQ(Engine.MassControl().DCdacBOffset, 0);
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
}

// The nine values fill the mass model in order. The changeover is lowered by 0.00001, so 12
// becomes 11.99999, and each DC multiplier and offset is set for both the low and the full range.
TEST_F(SetEffects, EcuResolutionSetsTheMassModel) {
    Set("SET ECU_RESOLUTION 301 1 2501 2 12 201 3 10 30000");
    const TMassControl& mass = Engine.MassControl();
    EXPECT_DOUBLE_EQ(mass.MassMult, 301);
    EXPECT_DOUBLE_EQ(mass.MassOffset, 1);
    EXPECT_DOUBLE_EQ(mass.LowMassMult, 2501);
    EXPECT_DOUBLE_EQ(mass.LowMassOffset, 2);
    EXPECT_DOUBLE_EQ(mass.LowMassChangeover, 12 - 0.00001);
    EXPECT_DOUBLE_EQ(mass.LowDCMult, 201);
    EXPECT_DOUBLE_EQ(mass.FullDCMult, 201);
    EXPECT_DOUBLE_EQ(mass.LowDCOffset, 3);
    EXPECT_DOUBLE_EQ(mass.FullDCOffset, 3);
    EXPECT_DOUBLE_EQ(mass.PoleBias, 10);
    EXPECT_EQ(mass.DCIntercept, 30000);
}

// OUTPUT 1 2 3 4 5 6 sends its first pair itself, then the remaining pairs run last first: 5 6
// before 3 4. REGISTERS sends 3=4 before 1=2, and the token without "=" yields no packet.
TEST_F(SetEffects, SplitCommandsRunDirectlyAfterTheirCommandLastFirst) {
    Set("SET OUTPUT 1 2 3 4 5 6");
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->Sent(),
              (QList<QByteArray>{Hex("01 00 66 01 02"), Hex("01 00 66 05 06"), Hex("01 00 66 03 04")}));
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("OUTPUT: 1(2)")));
    Rig.Head->ClearSent();
    Set("SET REGISTERS 1=2 junk 3=4");
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->Sent(), (QList<QByteArray>{Hex("01 00 02 03 04"), Hex("01 00 02 01 02")}));
}

TEST_F(SetEffects, OldHeadsTakeTheConverterSettingAsRegistersThenFlush) {
    // The protocol is changed on the engine after connecting at 8, so only this command takes the
    // older path.
    Engine.Head.Protocol = 6;
    Set("SET TGD 1 3 2000");
    ASSERT_TRUE(Rig.WaitIdle());
    // The register write is followed by three packets with opcode byte 1.
    EXPECT_EQ(Rig.Head->SentOpcodes(), (QList<int>{vexo::opWrite3Registers, 1, 1, 1}));
    EXPECT_EQ(Engine.Head.CurrentTGD.Decimation, 2000);
}

TEST_F(SetEffects, OnlyTheConverterSettingOpcodeRecordsTheSetting) {
    const struct {
        int Protocol;
        int Turbo;  // CurrentTGD afterwards
        int Gain;
        int Decimation;
        bool SetCal;
    } cases[] = {
        {8, 2, 2, 100, false},
        // The register form leaves the setting the engine knows, and the calibration flag, as
        // they were: unknown turbo, the default gain and decimation.
        {6, 0, 3, 2000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Protocol);
        TEngineRig rig;
        rig.ConnectQuietly(c.Protocol);
        THeadState& head = rig.Engine->Head;
        // SetCal is set beforehand so the table can show which form clears it.
        head.SetCal = true;
        ASSERT_EQ(rig.Ask(1, QStringLiteral("SET TGD 2 2 100")), QStringLiteral("1:OK"));
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_EQ(head.CurrentTGD.Turbo, c.Turbo);
        EXPECT_EQ(head.CurrentTGD.Gain, c.Gain);
        EXPECT_EQ(head.CurrentTGD.Decimation, c.Decimation);
        EXPECT_EQ(head.SetCal, c.SetCal);
    }
}

TEST_F(SetEffects, ConverterSettingAlreadyInPlaceIsNotSentAgain) {
    Set("SET TGD 2 2 100");
    // Sending the setting once clears SetCal.
    EXPECT_FALSE(Engine.Head.SetCal);
    Set("SET TGD 2 2 100");
    // The identical second request is answered OK, but only logged and not sent.
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetTGD), 1);
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("TGD already set")));
    // Clearing the recorded setting makes the same request go out again.
    Engine.Head.CurrentTGD.Clear();
    Set("SET TGD 2 2 100");
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetTGD), 2);
}

TEST_F(SetEffects, EmissionOffPutsTheQuadrupoleAndMultiplierDownFirst) {
    Engine.Head.EmissionIsOn = true;
    Set("SET EMISSION off");
    ASSERT_TRUE(Rig.WaitIdle());
    QList<int> sent = Rig.Head->SentOpcodes();
    // Readings interleaved with the shutdown vary in number, so they are removed before the order
    // is compared.
    sent.removeAll(vexo::opReadADC);
    EXPECT_EQ(sent, (QList<int>{vexo::opSetAllDacs, vexo::opSet12BitDAC, vexo::opSetEmission}));
    // The final emission packet carries two zero bytes after opcode 10.
    EXPECT_EQ(Rig.Head->Sent().last(), Hex("01 00 10 00 00"));
    EXPECT_FALSE(Engine.EmissionIsOn());
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("Emission off")));
}

TEST_F(SetEffects, EmissionOnReadsInterlockAndTemperatureThenTheFilamentMonitor) {
    Rig.Head->SetReply(vexo::opReadTemp, Hex("20 01"));
    Set("SET Emission 2 1");
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->SentOpcodes(), (QList<int>{vexo::opReadInterlock, vexo::opReadTemp,
                                                   vexo::opSetEmission, vexo::opReadFilMonitor}));
    // Index 2 is the emission packet, after the interlock and temperature reads, and it carries
    // filament 2 and value 1.
    EXPECT_EQ(Rig.Head->Sent().at(2), Hex("01 00 10 02 01"));
    EXPECT_TRUE(Engine.EmissionIsOn());
    EXPECT_EQ(Engine.Head.Filament, 2);
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("Emission on")));
}

TEST_F(SetEffects, HotHeadRefusesEmission) {
    Rig.Head->SetReply(vexo::opReadTemp, Hex("30 03"));  // 51 degC
    // The refusal is the reply itself, with no "Error:" prefix, and it is also reported as an
    // error.
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("1:!High temperature"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetEmission), 0);
    EXPECT_TRUE(Rig.Errors().contains(QStringLiteral("!High temperature")));
    EXPECT_FALSE(Engine.EmissionIsOn());
}

TEST_F(SetEffects, FailedRFTestRefusesEmission) {
    Engine.UseRFTest = true;
    Engine.Head.RFFrequency = 2.1288;
    Engine.Head.RFTestStatus = rstsFailed;
    Engine.Head.RFTestTime = Now();
    // The test time is set to now so the failure counts as current. The reply shows the frequency
    // to two decimals: 2.1288 becomes 2.13.
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("1:!RF test failed at 2.13Hz"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetEmission), 0);

    Engine.Head.RFTestStatus = rstsOK;
    // With the status changed to OK, the same command is sent.
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("2:OK"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetEmission), 1);
}

// With emission on, HT OFF runs the whole emission-off sequence before opSetHT.
TEST_F(SetEffects, HighTensionOffSwitchesTheEmissionOffFirst) {
    Engine.Head.EmissionIsOn = true;
    Set("SET HT OFF");
    ASSERT_TRUE(Rig.WaitIdle());
    QList<int> sent = Rig.Head->SentOpcodes();
    sent.removeAll(vexo::opReadADC);
    EXPECT_EQ(sent,
              (QList<int>{vexo::opSetAllDacs, vexo::opSet12BitDAC, vexo::opSetEmission, vexo::opSetHT}));
}

}  // namespace
}  // namespace enginetest
