// Loading instrument settings documents into the settings lists: every element of a complete
// document, the defaults the overall entries choose, missing elements, broken documents, and
// the virtual instrument's own document.
#include "client/SettingsDocument.h"

#include <functional>
#include <set>

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include "alignment/GainAlignment.h"
#include "foundation/Exceptions.h"
#include "foundation/xmlDocument.h"
#include "tests/client/CaseNames.h"

namespace {

// Fixtures are read from the source tree named by the SORELL_SOURCE_DIR environment variable, so
// the tests find them from whatever folder the test binary runs in.
QString SourceFile(const QString& relative) {
    return QDir(qEnvironmentVariable("SORELL_SOURCE_DIR")).filePath(relative);
}

// The full fixture holds one RF, one lens and one inlet set, two amplifier sets, and overall
// entries whose second is marked default; ExpectFullFixture holds its exact values. The virtual
// document is checked for completeness against the same element lists.
const QString kFullFixture = QStringLiteral("tests/client/fixtures/settings-full.xml");
const QString kVirtualDocument = QStringLiteral("resources/virtual.xml");

// The ASSERT leaves only this helper, not the calling test; the caller goes on with an unloaded
// document, and the path printed here shows which file was missing.
void LoadDocument(TxmlDocument& document, const QString& relative) {
    const QString path = SourceFile(relative);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    document.Load(path);
}

// The element names each part of a settings document may hold, and that the code reads.
const std::set<QString> kIdentityElements = {
    QStringLiteral("Name"),      QStringLiteral("Serial_Number"),   QStringLiteral("Address"),
    QStringLiteral("Port"),      QStringLiteral("Max_Mass"),        QStringLiteral("Inlet_Streams"),
    QStringLiteral("Filaments"), QStringLiteral("Dual_Mass_range"),
};
// Each overall entry names one set of each kind by a group and description pair, plus the
// "default" marker that picks the entry.
const std::set<QString> kOverallEntryElements = {
    QStringLiteral("default"),
    QStringLiteral("rf_settings_group"),
    QStringLiteral("rf_settings"),
    QStringLiteral("lens_settings_group"),
    QStringLiteral("lens_settings"),
    QStringLiteral("inlet_settings_group"),
    QStringLiteral("inlet_settings"),
    QStringLiteral("electrometer_settings_group"),
    QStringLiteral("electrometer_settings"),
};
// Every Set under rf_settings must have exactly these children; MASS_LOCATIONS in turn holds
// MASS_LOCATION elements of Mass and Location.
const std::set<QString> kRFElements = {
    QStringLiteral("Group_Name"),
    QStringLiteral("Description"),
    QStringLiteral("Mass_Multiplier"),
    QStringLiteral("Mass_Offset"),
    QStringLiteral("DC_Multiplier"),
    QStringLiteral("DC_Offset"),
    QStringLiteral("DC_Intercept"),
    QStringLiteral("RF_Frequency"),
    QStringLiteral("Pole_Bias"),
    QStringLiteral("Low_Mass_Multiplier"),
    QStringLiteral("Low_Mass_Offset"),
    QStringLiteral("Low_Mass_Changeover"),
    QStringLiteral("SEM_VOLTAGE"),
    QStringLiteral("SEM_HIGH_VOLTAGE"),
    QStringLiteral("Pressure_Alignment"),
    QStringLiteral("Gain_Alignment"),
    QStringLiteral("QUAD_SERIAL"),
    QStringLiteral("DAC_ALIGNMENT"),
    QStringLiteral("Notes"),
    QStringLiteral("MASS_LOCATIONS"),
};
// The element names of each lens Set.
const std::set<QString> kLensElements = {
    QStringLiteral("Group_Name"),    QStringLiteral("Description"),     QStringLiteral("Source_Voltage"),
    QStringLiteral("Focus_Voltage"), QStringLiteral("Electron_Energy"), QStringLiteral("Emission_Current"),
    QStringLiteral("Current_Limit"),
};
// The element names of each inlet Set.
const std::set<QString> kInletElements = {
    QStringLiteral("Group_Name"), QStringLiteral("Description"), QStringLiteral("Streams"),
    QStringLiteral("Pumps"),      QStringLiteral("Delay"),
};
// The element names of each amplifier Set; none of them holds the filter type, which is why
// loading leaves FilterType as it was.
const std::set<QString> kAmpElements = {
    QStringLiteral("Group_Name"),
    QStringLiteral("Description"),
    QStringLiteral("Gain"),
    QStringLiteral("Gain_Change_Settling_Time"),
    QStringLiteral("Sample_Rate"),
    QStringLiteral("Mass_Change_Settling_Time"),
    QStringLiteral("Min_Mass_Change"),
    QStringLiteral("Auto_Mass_Settle"),
    QStringLiteral("Buffer_Size"),
    QStringLiteral("SEM"),
    QStringLiteral("Filter_Params"),
    QStringLiteral("DSP_TURBO"),
    QStringLiteral("DSP_GAIN"),
    QStringLiteral("DSP_DECIMATION"),
};

// The names go into a set, so comparisons check spelling and presence only: child order is ignored
// and a duplicated element collapses into one name.
std::set<QString> ChildNames(TxmlNode* node) {
    std::set<QString> names;
    for (int i = 0; i < node->Count(); ++i)
        names.insert(node->GetItem(i)->Name);
    return names;
}

// A complete document holds every element of every part, spelt as the code reads it, and
// nothing else: a misspelt element would silently read as 0.
void ExpectCompleteDocument(TxmlDocument& document) {
    // Instrument is looked up among the root's direct children only.
    TxmlNode* instrument = document.Root()->NodeByName(QStringLiteral("Instrument"));
    ASSERT_NE(nullptr, instrument);
    // Under Instrument the expected children are the identity elements plus the five part
    // containers, and nothing else.
    std::set<QString> instrumentElements = kIdentityElements;
    for (const char* part :
         {"Overall_Settings", "rf_settings", "lens_settings", "inlet_settings", "electrometer_settings"})
        instrumentElements.insert(QString::fromLatin1(part));
    EXPECT_EQ(instrumentElements, ChildNames(instrument));

    // Pairs each part container with the element names every one of its sets must hold.
    const struct {
        const char* part;
        const std::set<QString>* elements;
    } parts[] = {
        {"Overall_Settings", &kOverallEntryElements},
        {"rf_settings", &kRFElements},
        {"lens_settings", &kLensElements},
        {"inlet_settings", &kInletElements},
        {"electrometer_settings", &kAmpElements},
    };
    for (const auto& p : parts) {
        TxmlNode* sets = instrument->NodeByName(QString::fromLatin1(p.part));
        ASSERT_NE(nullptr, sets);
        // A part with no sets would let the inner loop pass without checking anything, so each
        // part must hold at least one set.
        ASSERT_GT(sets->Count(), 0) << p.part;
        for (int i = 0; i < sets->Count(); ++i)
            EXPECT_EQ(*p.elements, ChildNames(sets->GetItem(i))) << p.part << " " << i;
    }
    // Only the first RF set's mass locations are checked; the loop above has already asserted that
    // rf_settings holds a set.
    TxmlNode* locations = instrument->NodeByPath(QStringLiteral("rf_settings"))
                              ->GetItem(0)
                              ->NodeByName(QStringLiteral("MASS_LOCATIONS"));
    // An empty MASS_LOCATIONS would pass the loop below without checking anything.
    ASSERT_GT(locations->Count(), 0);
    for (int i = 0; i < locations->Count(); ++i) {
        EXPECT_EQ(QStringLiteral("MASS_LOCATION"), locations->GetItem(i)->Name);
        EXPECT_EQ((std::set<QString>{QStringLiteral("Mass"), QStringLiteral("Location")}),
                  ChildNames(locations->GetItem(i)));
    }
}

// The same completeness check runs on the test fixture and on the shipped virtual instrument
// document; the trace names the file that failed.
TEST(SettingsDocument, FixturesHoldEveryElement) {
    for (const QString& file : {kFullFixture, kVirtualDocument}) {
        SCOPED_TRACE(file.toStdString());
        TxmlDocument document;
        LoadDocument(document, file);
        ExpectCompleteDocument(document);
    }
}

// Shared by the text and the compressed loading tests, so both must yield exactly the same sets,
// values and defaults.
void ExpectFullFixture(TVexoSettingsOwner& owner, const TDefaultSettings& defaults) {
    ASSERT_EQ(1, owner.RFSettingsList->Count());
    ASSERT_EQ(1, owner.LensSettingsList->Count());
    ASSERT_EQ(1, owner.InletSettingsList->Count());
    ASSERT_EQ(2, owner.AmpSettingsList->Count());
    // The overall entries only choose the defaults; they add nothing to the overall list, and the
    // auto-range list stays empty as well.
    EXPECT_EQ(0, owner.OverallSettingsList->Count());
    EXPECT_EQ(0, owner.AutoRangeSettingsList->Count());

    TRFSettings* rf = owner.RFSettingsList->Items(0);
    // Each loaded set points back to the owner that loaded it.
    EXPECT_EQ(&owner, rf->Instrument);
    EXPECT_EQ(QStringLiteral("Factory"), rf->GroupName);
    EXPECT_EQ(QStringLiteral("Standard"), rf->Description);
    EXPECT_EQ(0, rf->SettingsID);
    EXPECT_DOUBLE_EQ(312.5, rf->MassMultiplier);
    EXPECT_DOUBLE_EQ(14.2, rf->MassOffset);
    EXPECT_DOUBLE_EQ(105.8, rf->DCMultiplier);
    EXPECT_DOUBLE_EQ(210, rf->DCOffset);
    EXPECT_EQ(32768, rf->DCIntercept);
    EXPECT_DOUBLE_EQ(2.0125, rf->RFFrequency);
    EXPECT_DOUBLE_EQ(3.5, rf->PoleBias);
    EXPECT_DOUBLE_EQ(2480, rf->LowMassMultiplier);
    EXPECT_DOUBLE_EQ(-35.5, rf->LowMassOffset);
    // The stored changeover is checked here; the dual-mass-range test also checks the real value
    // derived from it.
    EXPECT_DOUBLE_EQ(12.5, rf->StoredLowMassChangeover);
    EXPECT_EQ(1200, rf->SEMVoltage);
    EXPECT_EQ(1800, rf->SEMHighVoltage);
    // The pressure alignment is one text of two numbers: "1.85E+04 -2.5E-11" reads as multiplier
    // 18500 and offset -2.5e-11.
    EXPECT_EQ(QStringLiteral("1.85E+04 -2.5E-11"), rf->PressureAlignment());
    EXPECT_DOUBLE_EQ(18500, rf->PressureMultiplier());
    EXPECT_DOUBLE_EQ(-2.5e-11, rf->PressureOffset());
    // The gain alignment text is carried unchanged; only its first and last lines are compared
    // here, and the table below parses the whole text.
    EXPECT_TRUE(rf->GainAlignment.startsWith(QStringLiteral("F 100M 2 1.00000000E+000\t0.00000000E+000\n")));
    EXPECT_TRUE(rf->GainAlignment.endsWith(QStringLiteral("T1800 100G 2 4.12000000E+003\t-5.00000000E-013")));
    EXPECT_EQ(QStringLiteral("Q200-1183"), rf->QuadSerial);
    EXPECT_EQ(QStringLiteral("Factory calibration & SEM gain check, 14-11-2023"), rf->Notes);
    EXPECT_TRUE(rf->DCAlignment.isEmpty());

    // The alignment texts are carried as they are and read by the tables.
    TGainAlignment gain;
    // Parsing the text gives seven rows; for these arguments Align expects 2.415e2 × 2 + 1e-12,
    // that is 483 plus 1e-12.
    EXPECT_TRUE(gain.SetAsString(rf->GainAlignment));
    EXPECT_EQ(7, gain.Count());
    EXPECT_DOUBLE_EQ(2.415e2 * 2 + 1e-12, gain.Align(1200, ag1G, 2, 2));
    // The DAC alignment is parsed into a Low table of 6 rows and a Full table of 8, each with
    // Masses, RFDACs and DCDACs columns.
    ASSERT_EQ(6, rf->DACAlignment.Low.Count());
    ASSERT_EQ(8, rf->DACAlignment.Full.Count());
    EXPECT_DOUBLE_EQ(1, rf->DACAlignment.Low.Masses.Items(0));
    EXPECT_DOUBLE_EQ(2444.5, rf->DACAlignment.Low.RFDACs.Items(0));
    EXPECT_DOUBLE_EQ(11800, rf->DACAlignment.Low.DCDACs.Items(5));
    EXPECT_DOUBLE_EQ(200, rf->DACAlignment.Full.Masses.Items(7));
    EXPECT_DOUBLE_EQ(62514.2, rf->DACAlignment.Full.RFDACs.Items(7));
    EXPECT_DOUBLE_EQ(421.6, rf->DACAlignment.Full.DCDACs.Items(0));
    // Written back, each row is tab-separated with two decimals and CR LF; the first Low row is
    // mass 1, RF DAC 2444.5 and DC DAC 854.
    EXPECT_TRUE(rf->DACAlignment.AsString().startsWith(QStringLiteral("1.00\t2444.50\t854.00\r\n")));

    // Four locations, each a nominal whole mass with its measured position, in document order.
    TMassLocations* locations = rf->MassLocations();
    ASSERT_EQ(4, locations->Count());
    const TMassLocation expectedLocations[] = {{2, 2.02}, {18, 18.05}, {28, 27.98}, {44, 44.03}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expectedLocations[i].Mass, locations->Items(i)->Mass);
        EXPECT_DOUBLE_EQ(expectedLocations[i].Location, locations->Items(i)->Location);
    }

    TLensSettings* lens = owner.LensSettingsList->Items(0);
    EXPECT_EQ(QStringLiteral("Factory"), lens->GroupName);
    EXPECT_EQ(QStringLiteral("Standard"), lens->Description);
    // Unlike the other lens values, the source voltage is read through a method.
    EXPECT_DOUBLE_EQ(6.5, lens->SourceVoltage());
    EXPECT_DOUBLE_EQ(-70, lens->FocusVoltage);
    EXPECT_DOUBLE_EQ(-70, lens->ElectronEnergy);
    EXPECT_DOUBLE_EQ(1.2, lens->EmissionCurrent);
    EXPECT_DOUBLE_EQ(86, lens->CurrentLimit);

    // Only the first inlet set is checked; the fixture holds a single one.
    TInletSettings* inlet = owner.InletSettingsList->Items(0);
    EXPECT_EQ(QStringLiteral("Single inlet"), inlet->Description);
    EXPECT_EQ(1, inlet->Streams);
    EXPECT_EQ(1, inlet->Pumps);
    EXPECT_EQ(30, inlet->Delay);

    // Expected values of the two amplifier sets, in document order.
    const struct {
        const char* description;
        quint16 gain;
        quint32 gainSettling, sampleRate, massSettling, bufferSize;
        double minMassChange;
        bool autoSettle;
        quint16 sem;
        const char* filterParams;
        quint8 turbo, dspGain;
        quint16 decimation;
    } amps[] = {
        {"Fast survey", 9, 250, 10, 30, 1024, 0.5, true, 0, "4", 2, 2, 5500},
        {"High sensitivity", 11, 1500, 2, 120, 256, 0.25, false, 2, "16", 1, 2, 8000},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(amps[i].description);
        TAmpSettings* amp = owner.AmpSettingsList->Items(i);
        EXPECT_EQ(QStringLiteral("Factory"), amp->GroupName);
        EXPECT_EQ(QString::fromUtf8(amps[i].description), amp->Description);
        EXPECT_EQ(amps[i].gain, amp->Gain);
        EXPECT_EQ(amps[i].gainSettling, amp->GainSettlingTime);
        EXPECT_EQ(amps[i].sampleRate, amp->SampleRate);
        EXPECT_EQ(amps[i].massSettling, amp->MassSettlingTime);
        EXPECT_EQ(amps[i].bufferSize, amp->BufferSize);
        EXPECT_DOUBLE_EQ(amps[i].minMassChange, amp->MinMassChange);
        EXPECT_EQ(amps[i].autoSettle, amp->AutoMassSettle);
        EXPECT_EQ(amps[i].sem, amp->SEM);
        EXPECT_EQ(QString::fromUtf8(amps[i].filterParams), amp->FilterParams);
        // No element of the document sets the filter type, so both sets keep ftNone.
        EXPECT_EQ(ftNone, amp->FilterType);
        EXPECT_EQ(amps[i].turbo, amp->TGD.Turbo);
        EXPECT_EQ(amps[i].dspGain, amp->TGD.Gain);
        EXPECT_EQ(amps[i].decimation, amp->TGD.Decimation);
    }
    // For the second amplifier set, whose SEM is 2, the RF set gives its high voltage of 1800
    // rather than SEMVoltage 1200.
    EXPECT_EQ(1800, rf->GetSEMVoltage(*owner.AmpSettingsList->Items(1)));

    // The second overall entry is the one marked default.
    EXPECT_EQ(rf, defaults.RFSettings);
    // The default lens and inlet are the only sets of their kind.
    EXPECT_EQ(lens, defaults.LensSettings);
    EXPECT_EQ(inlet, defaults.InletSettings);
    // The default amplifier is the second set, "High sensitivity", not the first.
    EXPECT_EQ(owner.AmpSettingsList->Items(1), defaults.AmpSettings);
}

// DualMassRange is switched on before loading so the real changeover can be checked; with it set
// the real value equals the stored 12.5.
TEST(SettingsDocument, LoadsEveryFieldOfACompleteDocument) {
    TxmlDocument document;
    LoadDocument(document, kFullFixture);
    TVexoSettingsOwner owner;
    owner.DualMassRange = true;
    TDefaultSettings defaults;
    ASSERT_TRUE(LoadInstrumentSettingsLists(document, owner, defaults));
    ExpectFullFixture(owner, defaults);
    EXPECT_DOUBLE_EQ(12.5, owner.RFSettingsList->Items(0)->RealLowMassChangeover());
}

TEST(SettingsDocument, CompressedFormLoadsTheSame) {
    TxmlDocument text;
    LoadDocument(text, kFullFixture);
    TxmlDocument compressed;
    // Saving with compression and loading the bytes back with compression must give a document
    // that loads to the same values.
    compressed.LoadFromBytes(text.SaveToBytes(true), true);
    TVexoSettingsOwner owner;
    TDefaultSettings defaults;
    ASSERT_TRUE(LoadInstrumentSettingsLists(compressed, owner, defaults));
    ExpectFullFixture(owner, defaults);
}

// Only that usable values exist is checked, not their exact values, since this document is a
// shipped resource.
TEST(SettingsDocument, VirtualInstrumentDocumentLoadsWithDefaultsOfEveryKind) {
    TxmlDocument document;
    LoadDocument(document, kVirtualDocument);
    TVexoSettingsOwner owner;
    TDefaultSettings defaults;
    ASSERT_TRUE(LoadInstrumentSettingsLists(document, owner, defaults));
    ASSERT_NE(nullptr, defaults.RFSettings);
    ASSERT_NE(nullptr, defaults.LensSettings);
    ASSERT_NE(nullptr, defaults.InletSettings);
    ASSERT_NE(nullptr, defaults.AmpSettings);
    // The serial number is read from the document itself, not from the loaded lists.
    EXPECT_EQ(QStringLiteral("VIRTUAL"),
              document.NodeByPath(QStringLiteral("Instrument/Serial_Number"))->GetValue());
    // At least two rows in each DAC table.
    EXPECT_GE(defaults.RFSettings->DACAlignment.Low.Count(), 2);
    EXPECT_GE(defaults.RFSettings->DACAlignment.Full.Count(), 2);
    TGainAlignment gain;
    // The gain alignment must parse and yield at least one row.
    EXPECT_TRUE(gain.SetAsString(defaults.RFSettings->GainAlignment));
    EXPECT_GT(gain.Count(), 0);
    EXPECT_NE(0, defaults.RFSettings->RFFrequency);
    EXPECT_GT(defaults.LensSettings->CurrentLimit, 0);
}

// A document of one RF and one amplifier set whose elements are only group and description,
// plus what each case adds.
QString MinimalDocument(const QString& rfExtra, const QString& ampExtra, const QString& overall) {
    // The overall part goes in front of the set parts; there are no lens or inlet parts, so those
    // defaults stay null.
    return QStringLiteral("<Settings><Instrument>") + overall +
           QStringLiteral("<rf_settings><Set><Group_Name>G</Group_Name><Description>D</Description>") +
           rfExtra +
           QStringLiteral("</Set></rf_settings><electrometer_settings><Set><Group_Name>G</Group_Name>"
                          "<Description>D</Description>") +
           ampExtra + QStringLiteral("</Set></electrometer_settings></Instrument></Settings>");
}

// One entry selecting the G/D RF and amplifier sets of MinimalDocument, so the defaults point at
// exactly those two sets.
const QString kOneEntry =
    QStringLiteral("<Overall_Settings><E><rf_settings_group>G</rf_settings_group><rf_settings>D</rf_settings>"
                   "<electrometer_settings_group>G</electrometer_settings_group><electrometer_settings>D"
                   "</electrometer_settings></E></Overall_Settings>");

// Any element a set lacks reads as zero, an empty text or false, and an element whose text is no
// number reads the same way.
TEST(SettingsDocument, MissingElementsReadAsZeroEmptyOrFalse) {
    TxmlDocument document;
    // The RF set holds only its group and description; the amplifier set adds only a Gain that is
    // not a number.
    document.LoadFromString(MinimalDocument(QString(), QStringLiteral("<Gain>abc</Gain>"), kOneEntry));
    TVexoSettingsOwner owner;
    TDefaultSettings defaults;
    ASSERT_TRUE(LoadInstrumentSettingsLists(document, owner, defaults));

    // The sets are reached through the defaults, which kOneEntry chose.
    TRFSettings* rf = defaults.RFSettings;
    ASSERT_NE(nullptr, rf);
    for (double value : {rf->MassMultiplier, rf->MassOffset, rf->DCMultiplier, rf->DCOffset, rf->RFFrequency,
                         rf->PoleBias, rf->LowMassMultiplier, rf->LowMassOffset, rf->StoredLowMassChangeover})
        EXPECT_EQ(0, value);
    EXPECT_EQ(0, rf->DCIntercept);
    EXPECT_EQ(0, rf->SEMVoltage);
    EXPECT_EQ(0, rf->SEMHighVoltage);
    EXPECT_TRUE(rf->PressureAlignment().isEmpty());
    // With no pressure alignment, the multiplier is 1 and the offset 0, so values pass through
    // unchanged rather than reading as zero.
    EXPECT_EQ(1, rf->PressureMultiplier());
    EXPECT_EQ(0, rf->PressureOffset());
    EXPECT_TRUE(rf->GainAlignment.isEmpty());
    EXPECT_TRUE(rf->QuadSerial.isEmpty());
    EXPECT_TRUE(rf->Notes.isEmpty());
    EXPECT_EQ(0, rf->DACAlignment.Low.Count());
    EXPECT_EQ(0, rf->DACAlignment.Full.Count());
    EXPECT_EQ(0, rf->MassLocations()->Count());
    // Even with both tables empty, the written alignment is not empty: the "===" line and its CR
    // LF line ends remain.
    EXPECT_EQ(QStringLiteral("\r\n===\r\n"), rf->DACAlignment.AsString());

    TAmpSettings* amp = defaults.AmpSettings;
    ASSERT_NE(nullptr, amp);
    EXPECT_EQ(0, amp->Gain);  // "abc" is no number
    EXPECT_EQ(0u, amp->GainSettlingTime);
    EXPECT_EQ(0u, amp->SampleRate);
    EXPECT_EQ(0u, amp->MassSettlingTime);
    EXPECT_EQ(0u, amp->BufferSize);
    EXPECT_EQ(0, amp->MinMassChange);
    EXPECT_FALSE(amp->AutoMassSettle);
    EXPECT_EQ(0, amp->SEM);
    EXPECT_TRUE(amp->FilterParams.isEmpty());
    EXPECT_EQ(ftNone, amp->FilterType);
    // The document's data-rate triple replaces the one of a new set, absent or not.
    EXPECT_EQ(0, amp->TGD.Turbo);
    EXPECT_EQ(0, amp->TGD.Gain);
    EXPECT_EQ(0, amp->TGD.Decimation);

    // Loading a set keeps a filter type chosen before.
    TAmpSettings chosen;
    chosen.FilterType = ftAveraging;
    // NodeByPath on the document starts below the root, as in the virtual-document test.
    chosen.Load(document.NodeByPath(QStringLiteral("Instrument/electrometer_settings"))->GetItem(0));
    EXPECT_EQ(ftAveraging, chosen.FilterType);
}

// One case of choosing the default among three overall entries that each name a lens set.
struct DefaultCase {
    const char* name;
    const char* defaults[3];  // the "default" element of the three entries; nullptr: absent
    int expectedEntry;        // whose description ("D0", "D1", "D2") becomes the default
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

// Worked example: in {"no", "yes", "TRUE"} the default is entry 2, so "yes" does not count as
// marked and "TRUE" does; otherwise the first marked entry would win.
const DefaultCase kDefaultCases[] = {
    {"none marked takes the first", {nullptr, nullptr, nullptr}, 0},
    {"only the second marked", {"false", "true", nullptr}, 1},
    {"first of several marked", {nullptr, "true", "true"}, 1},
    {"marking is case-insensitive", {"no", "yes", "TRUE"}, 2},
    {"empty marking is false", {"", nullptr, "true"}, 2},
};

class SettingsDocumentDefaults : public ::testing::TestWithParam<DefaultCase> {};

// Entry i names lens set "D<i>" of group G, so the chosen description shows which entry became the
// default.
TEST_P(SettingsDocumentDefaults, TheDefaultEntryChoosesTheDefaults) {
    const DefaultCase& c = GetParam();
    QString entries;
    QString sets;
    for (int i = 0; i < 3; ++i) {
        const QString description = QStringLiteral("D%1").arg(i);
        entries += QStringLiteral("<Entry>");
        // A null marker leaves the default element out altogether, unlike an empty marker.
        if (c.defaults[i] != nullptr)
            entries += QStringLiteral("<default>%1</default>").arg(QString::fromLatin1(c.defaults[i]));
        entries +=
            QStringLiteral("<lens_settings_group>G</lens_settings_group><lens_settings>%1</lens_settings>"
                           "</Entry>")
                .arg(description);
        sets +=
            QStringLiteral("<S><Group_Name>G</Group_Name><Description>%1</Description></S>").arg(description);
    }
    TxmlDocument document;
    document.LoadFromString(QStringLiteral("<Settings><Instrument><Overall_Settings>") + entries +
                            QStringLiteral("</Overall_Settings><lens_settings>") + sets +
                            QStringLiteral("</lens_settings></Instrument></Settings>"));
    TVexoSettingsOwner owner;
    TDefaultSettings defaults;
    // All three lens sets load, whichever entry is chosen.
    ASSERT_TRUE(LoadInstrumentSettingsLists(document, owner, defaults));
    ASSERT_EQ(3, owner.LensSettingsList->Count());
    ASSERT_NE(nullptr, defaults.LensSettings);
    EXPECT_EQ(QStringLiteral("D%1").arg(c.expectedEntry), defaults.LensSettings->Description);
    // The document has no RF or amplifier part, so those defaults stay null.
    EXPECT_EQ(nullptr, defaults.RFSettings);
    EXPECT_EQ(nullptr, defaults.AmpSettings);
}

INSTANTIATE_TEST_SUITE_P(Entries, SettingsDocumentDefaults, ::testing::ValuesIn(kDefaultCases),
                         casenames::ByName());

// Sets A and C both match group G and description D: the default becomes the last match, C with 3
// streams, while Find returns the first, A with 1. B differs only in its group.
TEST(SettingsDocument, LastOfSeveralMatchingSetsIsTheDefaultButFindReturnsTheFirst) {
    TxmlDocument document;
    document.LoadFromString(QStringLiteral(
        "<Settings><Instrument><Overall_Settings><E><inlet_settings_group>G</inlet_settings_group>"
        "<inlet_settings>D</inlet_settings></E></Overall_Settings><inlet_settings>"
        "<A><Group_Name>G</Group_Name><Description>D</Description><Streams>1</Streams></A>"
        "<B><Group_Name>H</Group_Name><Description>D</Description><Streams>2</Streams></B>"
        "<C><Group_Name>G</Group_Name><Description>D</Description><Streams>3</Streams></C>"
        "</inlet_settings></Instrument></Settings>"));
    TVexoSettingsOwner owner;
    TDefaultSettings defaults;
    ASSERT_TRUE(LoadInstrumentSettingsLists(document, owner, defaults));
    ASSERT_NE(nullptr, defaults.InletSettings);
    EXPECT_EQ(3, defaults.InletSettings->Streams);
    // Find takes the description first and the group second.
    EXPECT_EQ(1, owner.InletSettingsList->Find(QStringLiteral("D"), QStringLiteral("G"))->Streams);
    EXPECT_EQ(2, owner.InletSettingsList->Find(QStringLiteral("D"), QStringLiteral("H"))->Streams);
}

// Without Instrument/Overall_Settings the load returns false; an empty text or an Overall_Settings
// under another parent counts as missing.
TEST(SettingsDocument, DocumentsWithoutOverallSettingsLoadNothing) {
    const char* documents[] = {
        "<Settings><Instrument><rf_settings><S><Description>D</Description></S></rf_settings></Instrument>"
        "</Settings>",
        "<Settings><Other><Overall_Settings></Overall_Settings><rf_settings><S></S></rf_settings></Other></"
        "Settings>",
        "",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        TxmlDocument document;
        document.LoadFromString(QString::fromUtf8(text));
        TVexoSettingsOwner owner;
        // A set owned by the test, so the stale pointer stays valid when the loader compares or
        // clears it.
        TRFSettings stale;
        TDefaultSettings defaults;
        defaults.RFSettings = &stale;  // must be cleared
        EXPECT_FALSE(LoadInstrumentSettingsLists(document, owner, defaults));
        EXPECT_EQ(0, owner.RFSettingsList->Count());
        // Even on failure the default is reset, and no set was added.
        EXPECT_EQ(nullptr, defaults.RFSettings);
    }
}

// The Overall_Settings element only has to be present; with no entries in it the sets still load
// and no default is chosen.
TEST(SettingsDocument, OverallSettingsWithoutEntriesLoadTheSetsWithoutDefaults) {
    TxmlDocument document;
    document.LoadFromString(
        MinimalDocument(QString(), QString(), QStringLiteral("<Overall_Settings></Overall_Settings>")));
    TVexoSettingsOwner owner;
    TDefaultSettings defaults;
    ASSERT_TRUE(LoadInstrumentSettingsLists(document, owner, defaults));
    EXPECT_EQ(1, owner.RFSettingsList->Count());
    EXPECT_EQ(1, owner.AmpSettingsList->Count());
    EXPECT_EQ(nullptr, defaults.RFSettings);
    EXPECT_EQ(nullptr, defaults.AmpSettings);
}

// Each bad document throws; the lists keep only the full fixture's 1 RF and 2 amplifier sets. In
// the third case the RF set parses but is not kept either, because the amplifier set fails.
TEST(SettingsDocument, ASetThatDoesNotLoadLeavesTheListsAsTheyWere) {
    const struct {
        const char* rfExtra;
        const char* ampExtra;
        const char* messageStart;
    } cases[] = {
        {"<Pressure_Alignment>x 1</Pressure_Alignment>", "", "TransportStrToFloat failed for x\r\n\r\n"},
        {"<Pressure_Alignment>1.5</Pressure_Alignment>", "", "'' is not a valid floating point value"},
        {"", "<Buffer_Size>1.5</Buffer_Size>", "'1.5' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messageStart);
        TVexoSettingsOwner owner;
        TxmlDocument good;
        LoadDocument(good, kFullFixture);
        TDefaultSettings defaults;
        // The lists are filled first, so any set the bad document added would show in the counts
        // below.
        ASSERT_TRUE(LoadInstrumentSettingsLists(good, owner, defaults));

        TxmlDocument bad;
        bad.LoadFromString(
            MinimalDocument(QString::fromUtf8(c.rfExtra), QString::fromUtf8(c.ampExtra), kOneEntry));
        try {
            LoadInstrumentSettingsLists(bad, owner, defaults);
            // Reached only when no exception was thrown, so a silently accepted document fails the
            // test.
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& e) {
            // Only the start of the message is compared, since the loader may add context after
            // it.
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.messageStart))) << e.what();
        }
        EXPECT_EQ(1, owner.RFSettingsList->Count());
        EXPECT_EQ(2, owner.AmpSettingsList->Count());
    }
}

// A second load appends to the lists instead of replacing them, and each call fills its own
// defaults.
TEST(SettingsDocument, ASecondDocumentAppendsToTheLists) {
    TVexoSettingsOwner owner;
    TDefaultSettings first;
    TDefaultSettings second;
    for (TDefaultSettings* defaults : {&first, &second}) {
        TxmlDocument document;
        LoadDocument(document, kFullFixture);
        ASSERT_TRUE(LoadInstrumentSettingsLists(document, owner, *defaults));
    }
    EXPECT_EQ(2, owner.RFSettingsList->Count());
    EXPECT_EQ(4, owner.AmpSettingsList->Count());
    // The second document's defaults point at the appended copies, not at the first load's sets.
    EXPECT_EQ(owner.RFSettingsList->Items(1), second.RFSettings);
    EXPECT_EQ(owner.AmpSettingsList->Items(3), second.AmpSettings);
    // Looking the selection up by name finds the set of the first document.
    EXPECT_EQ(first.RFSettings,
              owner.RFSettingsList->Find(QStringLiteral("Standard"), QStringLiteral("Factory")));
}

// The list's own Load reads the sets under the element named after the list's kind, here
// RF_SETTINGS, and sets their owner just as the document loader does.
TEST(SettingsList, ListPersistenceReadsSetsOfTheListsKind) {
    TxmlDocument document;
    document.LoadFromString(
        QStringLiteral("<LIST><RF_SETTINGS><RF_SETTINGS><Description>A</Description><SEM_VOLTAGE>900"
                       "</SEM_VOLTAGE></RF_SETTINGS><RF_SETTINGS><Description>B</Description></RF_SETTINGS>"
                       "</RF_SETTINGS></LIST>"));
    TVexoSettingsOwner owner;
    owner.RFSettingsList->Load(document);
    ASSERT_EQ(2, owner.RFSettingsList->Count());
    // Set A is found by its description alone, since it has no Group_Name.
    EXPECT_EQ(900, owner.RFSettingsList->Find(QStringLiteral("A"), QString())->SEMVoltage);
    EXPECT_EQ(&owner, owner.RFSettingsList->Items(1)->Instrument);
}

}  // namespace
