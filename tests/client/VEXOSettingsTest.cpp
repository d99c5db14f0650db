// The settings classes on their own: lookups in the lists, the values derived from a set
// (low-mass changeover, SEM voltage, pressure alignment, data-rate triple) and copying.
#include "client/VEXOSettings.h"

#include <memory>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "client/SettingsLists.h"
#include "client/kzVexoUnits.h"
#include "foundation/Exceptions.h"
#include "tests/client/CaseNames.h"

namespace {

// One settings set to load: its description, group and an id that tells duplicates apart.
struct SetRow {
    const char* description;
    const char* group;
    int id;
};

// Sets in this order; ids tell them apart.
const SetRow kSets[] = {
    {"Standard", "Factory", 1}, {"Standard", "User", 2}, {"", "Factory", 3},
    {"Standard", "Factory", 4}, {"Solo", "", 5},         {"standard", "Factory", 6},
};

// An expected id of 0 means Find must return nil. No row in kSets uses id 0, so the two can never
// be confused.
struct FindCase {
    const char* name;
    const char* description;
    const char* group;
    int expectedId;  // 0: nil
};

// GoogleTest calls this to print a parameter, so a failing case is reported by its name alone.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

// Rows 1 and 4 share description and group, and the earlier one wins. Row 3 has an empty
// description, yet searching for "" finds nothing. Case matters in both the description and the
// group.
const FindCase kFindCases[] = {
    {"group tells equal descriptions apart", "Standard", "User", 2},
    {"first loaded wins within a group", "Standard", "Factory", 1},
    {"empty name is nil although a set has one", "", "Factory", 0},
    {"description compared exactly", "STANDARD", "Factory", 0},
    {"lower-case description is its own set", "standard", "Factory", 6},
    {"group compared exactly", "Standard", "factory", 0},
    {"empty group is a group", "Solo", "", 5},
    {"missing group", "Standard", "", 0},
    {"unknown description", "Other", "Factory", 0},
};

class SettingsFind : public ::testing::TestWithParam<FindCase> {};

// Each case builds a fresh owner and loads every row with new. Add must accept each one, and the
// list then holds them.
TEST_P(SettingsFind, FindsByExactDescriptionAndGroup) {
    const FindCase& c = GetParam();
    TVexoSettingsOwner owner;
    for (const SetRow& row : kSets) {
        auto* lens = new TLensSettings;
        lens->Description = QString::fromUtf8(row.description);
        lens->GroupName = QString::fromUtf8(row.group);
        lens->SettingsID = row.id;
        ASSERT_TRUE(owner.LensSettingsList->Add(lens));
    }
    TLensSettings* found =
        owner.LensSettingsList->Find(QString::fromUtf8(c.description), QString::fromUtf8(c.group));
    if (c.expectedId == 0) {
        EXPECT_EQ(nullptr, found);
    } else {
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(c.expectedId, found->SettingsID);
    }
}

INSTANTIATE_TEST_SUITE_P(Lookups, SettingsFind, ::testing::ValuesIn(kFindCases), casenames::ByName());

// Ids 0, 7, 0, 7 show that FindID returns the earlier of two matches. Id 0 is found like any
// other, and only an absent id gives nil.
TEST(SettingsList, FindIDTakesTheFirstSetWithTheIdentifier) {
    TVexoSettingsOwner owner;
    TRFSettingsList& list = *owner.RFSettingsList;
    std::vector<TRFSettings*> sets;
    for (int id : {0, 7, 0, 7}) {
        sets.push_back(new TRFSettings);
        sets.back()->SettingsID = id;
        list.Add(sets.back());
    }
    EXPECT_EQ(sets[0], list.FindID(0));
    EXPECT_EQ(sets[1], list.FindID(7));
    EXPECT_EQ(nullptr, list.FindID(8));
}

// Add binds the set to the owner. Adding the same pointer again returns false, and the count stays
// at 1. An overall set also gets the list as its Owner.
TEST(SettingsList, AddBindsTheSetToTheInstrumentAndRefusesItTwice) {
    TVexoSettingsOwner owner(42);
    auto* amp = new TAmpSettings;
    EXPECT_EQ(nullptr, amp->Instrument);
    EXPECT_TRUE(owner.AmpSettingsList->Add(amp));
    EXPECT_EQ(&owner, amp->Instrument);
    EXPECT_FALSE(owner.AmpSettingsList->Add(amp));
    EXPECT_EQ(1, owner.AmpSettingsList->Count());

    auto* overall = new TOverallSettings;
    owner.OverallSettingsList->Add(overall);
    EXPECT_EQ(owner.OverallSettingsList.get(), overall->Owner);
    EXPECT_EQ(&owner, overall->Instrument);
}

// Each list takes the owner's instrument id from its constructor argument, 42 here. Each uses a
// single element name for both the sublist and its items.
TEST(SettingsList, KindsIdentifiersAndElementNames) {
    TVexoSettingsOwner owner(42);
    const struct {
        TInstrumentSettingsList* list;
        TInstrumentSettingsKind kind;
        const char* element;
    } lists[] = {
        {owner.RFSettingsList.get(), iskRF, "RF_SETTINGS"},
        {owner.AmpSettingsList.get(), iskAmp, "ELECTROMETER_SETTINGS"},
        {owner.InletSettingsList.get(), iskInlet, "INLET_SETTINGS"},
        {owner.LensSettingsList.get(), iskLens, "LENS_SETTINGS"},
        {owner.OverallSettingsList.get(), iskOverall, "OVERALL_SETTINGS"},
        {owner.AutoRangeSettingsList.get(), iskAutorange, "AUTORANGE_SETTINGS"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.element);
        EXPECT_EQ(l.kind, l.list->Kind);
        EXPECT_EQ(42, l.list->InstrumentID);
        EXPECT_EQ(&owner, l.list->Instrument);
        EXPECT_TRUE(l.list->DisposeOnDelete);
        EXPECT_EQ(QString::fromLatin1(l.element), l.list->xmlSubListName);
        EXPECT_EQ(QString::fromLatin1(l.element), l.list->xmlItemName);
    }
}

// An overall set resolves its parts by id through its owner's lists. Without an owner it gets nil
// even with an id set, and an id with no matching set also gives nil.
TEST(OverallSettings, ResolvesItsSetsByIdentifierInTheOwnersLists) {
    TOverallSettings unowned;
    unowned.AmpSettingsID = 3;
    EXPECT_EQ(nullptr, unowned.AmpSettings());
    EXPECT_EQ(nullptr, unowned.RFSettings());

    TVexoSettingsOwner owner;
    auto* amp = new TAmpSettings;
    amp->SettingsID = 3;
    owner.AmpSettingsList->Add(amp);
    auto* rf = new TRFSettings;
    rf->SettingsID = 4;
    owner.RFSettingsList->Add(rf);
    auto* overall = new TOverallSettings;
    overall->AmpSettingsID = 3;
    overall->RFSettingsID = 4;
    overall->LensSettingsID = 5;
    owner.OverallSettingsList->Add(overall);
    EXPECT_EQ(amp, overall->AmpSettings());
    EXPECT_EQ(rf, overall->RFSettings());
    EXPECT_EQ(nullptr, overall->LensSettings());
    EXPECT_EQ(nullptr, overall->InletSettings());
    EXPECT_EQ(nullptr, overall->AutorangeSettings());
}

enum OwnerKind { NoOwner, DualRangeOwner, SingleRangeOwner };

// The stored changeover comes back unchanged, except when the set belongs to an owner without
// DualMassRange; then the result is 0.
TEST(RFSettings, RealLowMassChangeoverNeedsADualMassRange) {
    const struct {
        OwnerKind owner;
        double stored;
        double expected;
    } cases[] = {
        {NoOwner, 12.5, 12.5},    {DualRangeOwner, 12.5, 12.5}, {SingleRangeOwner, 12.5, 0},
        {SingleRangeOwner, 0, 0}, {DualRangeOwner, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "owner " << c.owner << ", stored " << c.stored);
        TVexoSettingsOwner owner;
        owner.DualMassRange = c.owner == DualRangeOwner;
        auto rf = std::make_unique<TRFSettings>();
        rf->StoredLowMassChangeover = c.stored;
        if (c.owner != NoOwner) {
            owner.RFSettingsList->Add(rf.get());
            // The list now owns the set, so the unique_ptr lets go of it. In the NoOwner case the
            // unique_ptr frees it instead.
            rf.release();
            EXPECT_DOUBLE_EQ(c.expected, owner.RFSettingsList->Items(0)->RealLowMassChangeover());
        } else {
            EXPECT_DOUBLE_EQ(c.expected, rf->RealLowMassChangeover());
        }
    }
}

// SEM 0 gives 0 and SEM 1 gives SEMVoltage. Every higher code, up to 65535, gives SEMHighVoltage.
TEST(RFSettings, GetSEMVoltageFollowsTheAmplifierSEMMode) {
    TRFSettings rf;
    rf.SEMVoltage = 1200;
    rf.SEMHighVoltage = 1800;
    const struct {
        quint16 sem;
        quint16 expected;
    } cases[] = {{0, 0}, {1, 1200}, {2, 1800}, {3, 1800}, {65535, 1800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sem);
        TAmpSettings amp;
        amp.SEM = c.sem;
        EXPECT_EQ(c.expected, rf.GetSEMVoltage(amp));
    }
}

// The text holds a multiplier and then an offset, separated by any run of spaces or tabs. Anything
// after the offset is ignored, and an empty text gives 1 and 0.
TEST(RFSettings, PressureAlignmentReadsMultiplierAndOffset) {
    const struct {
        const char* text;
        double multiplier;
        double offset;
    } cases[] = {
        {"1.5 0.002", 1.5, 0.002},  {"", 1, 0},
        {"1.5\t0.002", 1.5, 0.002}, {"2E3    -1.5E-11 trailing", 2000, -1.5e-11},
        {"1.5 0.002x", 1.5, 0.002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TRFSettings rf;
        // Set to "9 9" first, so that the empty case shows the values are reset rather than left
        // over.
        rf.SetPressureAlignment(QStringLiteral("9 9"));
        rf.SetPressureAlignment(QString::fromUtf8(c.text));
        EXPECT_EQ(QString::fromUtf8(c.text), rf.PressureAlignment());
        EXPECT_DOUBLE_EQ(c.multiplier, rf.PressureMultiplier());
        EXPECT_DOUBLE_EQ(c.offset, rf.PressureOffset());
    }
}

// The first token is converted on its own, and its error quotes the token; "1,5" is rejected
// because it uses a comma. A leading space makes the first token empty. A missing or non-numeric
// second field gives the other message.
TEST(RFSettings, PressureAlignmentThatDoesNotReadRaises) {
    const struct {
        const char* text;
        const char* messageStart;
    } cases[] = {
        {"abc 1", "TransportStrToFloat failed for abc\r\n\r\n"},
        {"1,5 0.002", "TransportStrToFloat failed for 1,5\r\n\r\n"},
        {" 1.5 0.002", "TransportStrToFloat failed for \r\n\r\n"},
        {"1.5", "'' is not a valid floating point value"},
        {"1.5 offset", "'' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TRFSettings rf;
        try {
            rf.SetPressureAlignment(QString::fromUtf8(c.text));
            // Reached only when SetPressureAlignment did not throw.
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.messageStart))) << e.what();
        }
    }
}

TEST(AmpSettings, NewSetHasTheClientDataRateTriple) {
    TAmpSettings amp;
    EXPECT_EQ(1, amp.TGD.Turbo);
    EXPECT_EQ(2, amp.TGD.Gain);
    EXPECT_EQ(4500, amp.TGD.Decimation);
    EXPECT_EQ(ftNone, amp.FilterType);
    EXPECT_EQ(ag100M, amp.AmpGain());
}

// Gain code 11 fixes the decimation at 8000 whatever the turbo. The other rows fit 3500 plus 1000
// per turbo step: turbo 4 gives 7500. Turbo and TGD.Gain are left as they were.
TEST(AmpSettings, DecimationRuleDependsOnTheGainCode) {
    const struct {
        quint16 gain;
        quint8 turbo;
        quint16 decimation;
    } cases[] = {
        {11, 1, 8000}, {11, 3, 8000}, {10, 1, 4500}, {9, 2, 5500}, {8, 4, 7500}, {0, 0, 3500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gain " << c.gain << ", turbo " << int(c.turbo));
        TAmpSettings amp;
        amp.Gain = c.gain;
        amp.TGD.Turbo = c.turbo;
        amp.ApplyDecimationRule();
        EXPECT_EQ(c.decimation, amp.TGD.Decimation);
        EXPECT_EQ(c.turbo, amp.TGD.Turbo);
        EXPECT_EQ(2, amp.TGD.Gain);
    }
}

TEST(AmpSettings, AmpGainMapsTheGainCode) {
    const struct {
        quint16 code;
        TAmpGain gain;
    } cases[] = {{11, ag100G}, {10, ag10G}, {9, ag1G}, {8, ag100M}, {0, ag100M}, {12, ag100M}};
    for (const auto& c : cases) {
        TAmpSettings amp;
        amp.Gain = c.code;
        EXPECT_EQ(c.gain, amp.AmpGain()) << c.code;
    }
}

TEST(AmpSettings, AssignCopiesEverythingButTheBufferSize) {
    TAmpSettings source;
    source.Description = QStringLiteral("High sensitivity");
    source.GroupName = QStringLiteral("Factory");
    source.SettingsID = 5;
    source.InstrumentID = 6;
    source.FilterType = ftAveraging;
    source.FilterParams = QStringLiteral("16");
    source.DBFilterType = QStringLiteral("db");
    source.Gain = 11;
    source.SampleRate = 2;
    source.MassSettlingTime = 120;
    source.MinMassChange = 0.25;
    source.AutoMassSettle = true;
    source.GainSettlingTime = 1500;
    source.SEM = 2;
    source.BufferSize = 256;
    source.TGD = {3, 1, 6500};

    // Assign keeps the copy's own BufferSize (1024, not 256). DBFilterType is not copied, and
    // Instrument stays nil.
    TAmpSettings copy;
    copy.BufferSize = 1024;
    copy.Assign(source);
    EXPECT_EQ(source.Description, copy.Description);
    EXPECT_EQ(source.GroupName, copy.GroupName);
    EXPECT_EQ(5, copy.SettingsID);
    EXPECT_EQ(6, copy.InstrumentID);
    EXPECT_EQ(ftAveraging, copy.FilterType);
    EXPECT_EQ(QStringLiteral("16"), copy.FilterParams);
    EXPECT_EQ(11, copy.Gain);
    EXPECT_EQ(2u, copy.SampleRate);
    EXPECT_EQ(120u, copy.MassSettlingTime);
    EXPECT_DOUBLE_EQ(0.25, copy.MinMassChange);
    EXPECT_TRUE(copy.AutoMassSettle);
    EXPECT_EQ(1500u, copy.GainSettlingTime);
    EXPECT_EQ(2, copy.SEM);
    EXPECT_EQ(3, copy.TGD.Turbo);
    EXPECT_EQ(1, copy.TGD.Gain);
    EXPECT_EQ(6500, copy.TGD.Decimation);
    EXPECT_EQ(1024u, copy.BufferSize);
    EXPECT_TRUE(copy.DBFilterType.isEmpty());
    EXPECT_EQ(nullptr, copy.Instrument);

    // From a set of another kind only the common fields come over.
    TLensSettings lens;
    lens.Description = QStringLiteral("Standard");
    // From a lens set, only the fields the two kinds share are copied. The lens's empty group
    // overwrites the copy's, while Gain keeps 11.
    copy.Assign(lens);
    EXPECT_EQ(lens.Description, copy.Description);
    EXPECT_TRUE(copy.GroupName.isEmpty());
    EXPECT_EQ(11, copy.Gain);
}

// VexoUnitsCommand gives the command word for each unit, and an empty word for iuUnknown.
TEST(VexoUnits, CommandWords) {
    const struct {
        TVexoUnits units;
        const char* word;
    } cases[] = {
        {iuUnknown, ""}, {iuVolts, "VOLTS"}, {iuAmps, "AMPS"}, {iuPressure, "PRESSURE"}, {iuRaw, "RAW"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.word), VexoUnitsCommand(c.units)) << c.units;
}

}  // namespace
