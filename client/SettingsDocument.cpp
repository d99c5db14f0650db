/*
 * Reads the settings sets of an "Instrument" element into the owner's lists in two phases: every
 * set is created and loaded into an owned temporary first, then appended, so a Load that throws
 * unwinds with the lists untouched. The overall entry picked by DefaultOverallEntry names a group
 * and a description for each kind, and appended sets that match both fill Defaults. kSections
 * fixes the kinds and their order, ListOf and SetDefault map a kind to its list and its default
 * slot, and SelectDefaultSettings passes the defaults on to a connector.
 */
#include "client/SettingsDocument.h"

#include <memory>
#include <vector>

#include "client/VEXOConnector.h"
#include "foundation/xmlDocument.h"

namespace {

// One kind's element in the document, the names by which the overall entry selects a set of
// it, and where its sets go.
struct TSettingsSection {
    // Names both the document element holding the kind's sets and the overall entry's child
    // holding the default's description.
    const char* element;  // also the entry's description element
    const char* groupElement;
    TInstrumentSettingsKind kind;
};

// The order in which the sets are loaded and appended.
const TSettingsSection kSections[] = {
    {"rf_settings", "rf_settings_group", iskRF},
    {"lens_settings", "lens_settings_group", iskLens},
    {"inlet_settings", "inlet_settings_group", iskInlet},
    {"electrometer_settings", "electrometer_settings_group", iskAmp},
};

TInstrumentSettingsList& ListOf(TVexoSettingsOwner& owner, TInstrumentSettingsKind kind) {
    switch (kind) {
    // Only the four kinds of kSections reach this from the loader; iskOverall, and any value
    // outside the enum, fall through to the overall list.
    case iskRF:
        return *owner.RFSettingsList;
    case iskLens:
        return *owner.LensSettingsList;
    case iskInlet:
        return *owner.InletSettingsList;
    case iskAmp:
        return *owner.AmpSettingsList;
    case iskAutorange:
        return *owner.AutoRangeSettingsList;
    case iskOverall:
        break;
    }
    return *owner.OverallSettingsList;
}

void SetDefault(TDefaultSettings& defaults, TInstrumentSettingsKind kind, TInstrumentSettings* settings) {
    switch (kind) {
    case iskRF:
        defaults.RFSettings = static_cast<TRFSettings*>(settings);
        break;
    case iskLens:
        defaults.LensSettings = static_cast<TLensSettings*>(settings);
        break;
    case iskInlet:
        defaults.InletSettings = static_cast<TInletSettings*>(settings);
        break;
    case iskAmp:
        defaults.AmpSettings = static_cast<TAmpSettings*>(settings);
        break;
    // These kinds have no default slot, so a matching set of them only goes into its list.
    case iskAutorange:
    case iskOverall:
        break;
    }
}

}  // namespace

TxmlNode* DefaultOverallEntry(TxmlNode* OverallSettings) {
    if (OverallSettings == nullptr || OverallSettings->Count() == 0)
        return nullptr;
    for (int i = 0; i < OverallSettings->Count(); ++i) {
        TxmlNode* entry = OverallSettings->GetItem(i);
        // A missing "default" child reads as false, so an entry without one never wins over the
        // first child.
        if (entry->SubNodeBoolValue(QStringLiteral("default"), false))
            return entry;
    }
    return OverallSettings->GetItem(0);
}

bool LoadInstrumentSettingsLists(TxmlNode* Instrument, TVexoSettingsOwner& Owner,
                                 TDefaultSettings& Defaults) {
    // Defaults is cleared before any check, so a false return leaves all four slots null.
    Defaults = {};
    if (Instrument == nullptr)
        return false;
    TxmlNode* overall = Instrument->NodeByName(QStringLiteral("Overall_Settings"));
    if (overall == nullptr)
        return false;
    // entry is nullptr when "Overall_Settings" has no children; the sets still load but no default
    // is chosen.
    TxmlNode* entry = DefaultOverallEntry(overall);

    struct TLoadedSet {
        const TSettingsSection* section;
        std::unique_ptr<TInstrumentSettings> settings;
    };
    std::vector<TLoadedSet> loaded;
    for (const TSettingsSection& section : kSections) {
        TxmlNode* sets = Instrument->NodeByName(QString::fromLatin1(section.element));
        if (sets == nullptr)
            continue;
        for (int i = 0; i < sets->Count(); ++i) {
            // If a create or Load throws, the unique_ptrs already in loaded delete their sets
            // while unwinding, and no list has been changed.
            std::unique_ptr<TInstrumentSettings> settings = CreateInstrumentSettings(section.kind);
            settings->Load(sets->GetItem(i));
            loaded.push_back({&section, std::move(settings)});
        }
    }

    // Every set has loaded: only now does the document change the lists.
    for (TLoadedSet& set : loaded) {
        TInstrumentSettings* settings = set.settings.get();
        // A set the list refuses stays owned by its unique_ptr, is deleted when loaded goes out of
        // scope, and is never a default candidate.
        if (!ListOf(Owner, set.section->kind).Add(settings))
            continue;
        // Ownership passes to the list only after it accepted the set, since the lists are made to
        // dispose of their items.
        set.settings.release();
        // Both group and description must match; a later match overwrites an earlier one, e.g. two
        // RF sets of group "A" and description "Std" leave the second as the RF default.
        if (entry != nullptr &&
            settings->GroupName == entry->SubNodeValue(QString::fromLatin1(set.section->groupElement)) &&
            settings->Description == entry->SubNodeValue(QString::fromLatin1(set.section->element)))
            SetDefault(Defaults, set.section->kind, settings);
    }
    return true;
}

bool LoadInstrumentSettingsLists(TxmlDocument& Document, TVexoSettingsOwner& Owner,
                                 TDefaultSettings& Defaults) {
    // A missing "Instrument" element reaches the overload above as nullptr, which returns false.
    return LoadInstrumentSettingsLists(Document.Root()->NodeByName(QStringLiteral("Instrument")), Owner,
                                       Defaults);
}

void SelectDefaultSettings(TVEXOConnector& Connector, const TDefaultSettings& Defaults) {
    // Every one of the four defaults is dereferenced here, so all must be non-null, as after a
    // load whose overall entry matched a set of each kind.
    Connector.SetByIndex(4, Defaults.RFSettings->GroupName);
    Connector.SetByIndex(3, Defaults.LensSettings->GroupName);
    Connector.SetByIndex(2, Defaults.InletSettings->GroupName);
    Connector.SetByIndex(1, Defaults.AmpSettings->GroupName);
    Connector.RFSettingsName = Defaults.RFSettings->Description;
    Connector.LensSettingsName = Defaults.LensSettings->Description;
    Connector.InletSettingsName = Defaults.InletSettings->Description;
    Connector.AmpSettingsName = Defaults.AmpSettings->Description;
}
