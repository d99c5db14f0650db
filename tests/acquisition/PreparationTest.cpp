// The slider tables of the scan windows, the positions taken over from the selected settings,
// and what the connector is asked to do before a scan.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "app/acquisition/ConnectorPreparation.h"
#include "app/acquisition/ScanSliders.h"
#include "client/VEXOSettings.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/acquisition/SettingsRig.h"

using acquisitiontest::TSettingsRig;

TEST(ScanSliders, LabelsAndAmplifierValuesOfEachPosition) {
    struct Case {
        int position;
        QString label;
        quint16 gainCode;
        quint8 turbo;
        quint8 tgdGain;
    };
    // Positions outside 0 to 5 take the nearest end: −1 reads as position 0 and 9 as position 5.
    const Case cases[] = {
        {0, "100M x2", 8, 3, 0},  {1, "1G x2", 9, 3, 0},     {2, "10G x2", 10, 3, 0},
        {3, "10G x8", 10, 1, 2},  {4, "10G x16", 10, 0, 3},  {5, "100G x16", 11, 0, 3},
        {-1, "100M x2", 8, 3, 0}, {9, "100G x16", 11, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(GainLabel(c.position), c.label);
        const TGainPosition& row = GainPositionAt(c.position);
        EXPECT_EQ(row.GainCode, c.gainCode);
        EXPECT_EQ(row.Turbo, c.turbo);
        EXPECT_EQ(row.TGDGain, c.tgdGain);
        EXPECT_EQ(row.Decimation, 3000);
    }
    // 700 is the bottom of the SEM slider and labels the multiplier as off.
    EXPECT_EQ(SEMLabel(700), "SEM : off");
    EXPECT_EQ(SEMLabel(800), "SEM : 800V");
}

// Members are built in declaration order, so the headless hooks are installed before the rig and
// its connector exist, and are removed only after they are gone.
class ConnectorPreparation : public ::testing::Test {
protected:
    THeadlessUiHooks hooks;
    TScopedUiHooks installed{hooks};
    TSettingsRig<TVEXOConnector> rig;
};

TEST_F(ConnectorPreparation, SlidersFollowTheSelectedAmplifierSettings) {
    struct Case {
        const char* name;
        quint16 sem;
        quint16 gainCode;
        bool virtualInstrument;
        TSliderPositions expected;
    };
    // Slider positions are the gain position and the SEM voltage. From the pairs below, amplifier
    // gain codes 11, 10 and 9 set positions 3, 2 and 1, while code 8 keeps the starting gain
    // position. SEM setting 0 gives the slider's 700 off position, and settings 1 and 2 give 1200
    // and 1800.
    const TSliderPositions start{4, 800};
    const Case cases[] = {
        {"SEM off, 100G", 0, 11, false, {3, 700}},
        {"SEM at its voltage, 10G", 1, 10, false, {2, 1200}},
        {"SEM at its high voltage, 1G", 2, 9, false, {1, 1800}},
        {"100M leaves the gain", 1, 8, false, {4, 1200}},
        {"virtual instrument leaves both", 0, 11, true, start},
    };
    TAmpSettings* amp = rig.connector.AmpSettings();
    ASSERT_NE(amp, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        amp->SEM = c.sem;
        amp->Gain = c.gainCode;
        EXPECT_EQ(SetupSliders(rig.connector, c.virtualInstrument, start), c.expected);
    }
    // A voltage off the slider's steps lands on the nearest step inside the slider.
    amp->SEM = 1;
    // 2450 lies beyond the slider's top step, so it is held to 2000; 1249 goes to 1200.
    rig.connector.RFSettings()->SEMVoltage = 2450;
    EXPECT_EQ(SetupSliders(rig.connector, false, start).SEM, 2000);
    rig.connector.RFSettings()->SEMVoltage = 1249;
    EXPECT_EQ(SetupSliders(rig.connector, false, start).SEM, 1200);
}

TEST_F(ConnectorPreparation, TheVirtualInstrumentOnlyGetsItsUnits) {
    TAmpSettings before;
    before.Assign(*rig.connector.AmpSettings());
    // With the last flag true, as for the virtual instrument, only the units command goes out, and
    // gain and SEM stay as copied into before.
    EXPECT_EQ(PrepareConnector(rig.connector, {4, 800}, true, true, {2, 1}), TPreparation::UnitsOnly);
    EXPECT_EQ(rig.Settle(), QStringList{"SET UNITS AMPS"});
    EXPECT_EQ(rig.connector.AmpSettings()->Gain, before.Gain);
    EXPECT_EQ(rig.connector.AmpSettings()->SEM, before.SEM);
}

TEST_F(ConnectorPreparation, SlidersAndAdjustmentGoIntoTheTransfer) {
    // Position 3 is the "10G x8" row, so the transfer carries gain 10G and TGD turbo 1, gain 2 and
    // decimation 3000, after the units and floors commands.
    EXPECT_EQ(PrepareConnector(rig.connector, {3, 800}, true, false, {1.0, 0.4}), TPreparation::Transferred);
    const QStringList sent = rig.Settle();
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.mid(0, 2), (QStringList{"SET UNITS AMPS", "READ FLOORS"}));
    EXPECT_TRUE(sent.contains("SET TGD 1 2 3000")) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.contains("SET SEM_VOLTAGE  800.00")) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.filter(QRegularExpression("^SET AMP_GAIN 10G ")).size() == 1)
        << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.filter(QRegularExpression("^SET SETTLING_TIME .* AUTO$")).size() == 1)
        << sent.join('\n').toStdString();
    const TRFSettings* rf = rig.connector.RFSettings();
    // The adjustment is stored in both the Low and the Full DAC alignment.
    EXPECT_EQ(rf->DACAlignment.Low.SorellMassAdjustment.k, 1.0);
    EXPECT_EQ(rf->DACAlignment.Full.SorellMassAdjustment.d, 0.4);
    EXPECT_EQ(rig.instrument.NoiseFloorValue(), 2.5E-13);
    // The first field, 1.40, matches 1.0 · 1 + 0.4, against the 1.00 sent below once the slope is
    // 0.
    EXPECT_EQ(sent.filter(QRegularExpression("^SET DAC_ALIGNMENT 1.40\t2444.50\t854.00\r\n")).size(), 1)
        << sent.join('\n').toStdString();

    // The SEM minimum switches the multiplier off; a slope of 0 sends the masses unadjusted.
    const qsizetype before = rig.instrument.Sent.size();
    PrepareConnector(rig.connector, {0, 700}, false, false, {0.0, 0.4});
    // Settle(before) returns only what was sent after the first transfer.
    const QStringList again = rig.Settle(before);
    EXPECT_EQ(rig.connector.AmpSettings()->SEM, 0);
    EXPECT_FALSE(rig.connector.AmpSettings()->AutoMassSettle);
    EXPECT_TRUE(again.contains("SET SEM_VOLTAGE  0.00")) << again.join('\n').toStdString();
    EXPECT_EQ(again.filter(QRegularExpression("^SET DAC_ALIGNMENT 1.00\t2444.50\t854.00\r\n")).size(), 1)
        << again.join('\n').toStdString();
}

TEST(ConnectorPreparationWithoutSettings, SetsUnitsAndReadsFloorsOnly) {
    THeadlessUiHooks hooks;
    const TScopedUiHooks installed(hooks);
    TSettingsRig<TVEXOConnector> rig(false);
    // A rig built without settings leaves the connector nothing to transfer, so only the units and
    // floors commands go out.
    EXPECT_EQ(PrepareConnector(rig.connector, {3, 800}, true, false, {}), TPreparation::WithoutSettings);
    EXPECT_EQ(rig.Settle(), (QStringList{"SET UNITS AMPS", "READ FLOORS"}));
}
