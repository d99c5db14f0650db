/*
 * Creates settings sets by kind and keeps them in per-kind lists. LoadItem makes an empty set of
 * the list's kind with CreateInstrumentSettings, loads it from an XML node and hands it to Add,
 * which links an accepted set back to the owning instrument, and an overall set to its list. Find
 * and FindID are linear searches returning the first match. TVexoSettingsOwner builds all six
 * lists, each pointing back at the owner.
 */
#include "client/SettingsLists.h"

#include "foundation/xmlDocument.h"

std::unique_ptr<TInstrumentSettings> CreateInstrumentSettings(TInstrumentSettingsKind Kind) {
    switch (Kind) {
    case iskAmp:
        return std::make_unique<TAmpSettings>();
    case iskAutorange:
        return std::make_unique<TAutorangeSettings>();
    case iskLens:
        return std::make_unique<TLensSettings>();
    case iskRF:
        return std::make_unique<TRFSettings>();
    case iskInlet:
        return std::make_unique<TInletSettings>();
    case iskOverall:
        return std::make_unique<TOverallSettings>();
    }
    // A value outside the enum gets a plain base-class set.
    return std::make_unique<TInstrumentSettings>();
}

TInstrumentSettingsList::TInstrumentSettingsList(TInstrumentSettingsKind AKind, int AInstrumentID,
                                                 bool DisposeOnDelete, TVexoSettingsOwner* AInstrument)
    : TAdvancedListOf<TInstrumentSettings>(DisposeOnDelete)
    , Kind(AKind)
    , InstrumentID(AInstrumentID)
    , Instrument(AInstrument) {
    // The item and sub-list names are both the kind's group name.
    xmlSubListName = InstrumentSettingsGroupName(AKind);
    xmlItemName = xmlSubListName;
}

bool TInstrumentSettingsList::Add(void* item) {
    // A refused set returns before it is touched, so it keeps whatever Instrument and Owner it
    // had.
    if (!TAdvancedListOf<TInstrumentSettings>::Add(item))
        return false;
    auto* settings = static_cast<TInstrumentSettings*>(item);
    settings->Instrument = Instrument;
    if (auto* overall = dynamic_cast<TOverallSettings*>(settings))
        overall->Owner = this;
    return true;
}

TInstrumentSettings* TInstrumentSettingsList::Find(const QString& name, const QString& groupname) const {
    // Both fields must match exactly, since QString == is case-sensitive; an empty name finds
    // nothing even when a set has an empty description.
    if (name.isEmpty())
        return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TInstrumentSettings* settings = Items(i);
        if (settings->Description == name && settings->GroupName == groupname)
            return settings;
    }
    return nullptr;
}

TInstrumentSettings* TInstrumentSettingsList::FindID(int ID) const {
    for (int i = 0; i < Count(); ++i) {
        TInstrumentSettings* settings = Items(i);
        // Sets sharing an ID after the first are never returned.
        if (settings->SettingsID == ID)
            return settings;
    }
    return nullptr;
}

void TInstrumentSettingsList::LoadItem(TxmlNode* node) {
    std::unique_ptr<TInstrumentSettings> settings = CreateInstrumentSettings(Kind);
    settings->Load(node);
    // Ownership passes to the list only when Add accepts; a refused set is deleted as LoadItem
    // returns.
    if (Add(settings.get()))
        settings.release();
}

// Each list stores this before any derived part of the owner is built, so the lists must not use
// the owner while it is being constructed; all six dispose of their sets.
TVexoSettingsOwner::TVexoSettingsOwner(int AInstrumentID)
    : RFSettingsList(std::make_unique<TRFSettingsList>(AInstrumentID, true, this))
    , AmpSettingsList(std::make_unique<TAmpSettingsList>(AInstrumentID, true, this))
    , InletSettingsList(std::make_unique<TInletSettingsList>(AInstrumentID, true, this))
    , LensSettingsList(std::make_unique<TLensSettingsList>(AInstrumentID, true, this))
    , OverallSettingsList(std::make_unique<TOverallSettingsList>(AInstrumentID, true, this))
    , AutoRangeSettingsList(std::make_unique<TAutoRangeSettingsList>(AInstrumentID, true, this)) {}

// The unique_ptr members destroy the lists in reverse declaration order, and each list disposes of
// the sets it holds.
TVexoSettingsOwner::~TVexoSettingsOwner() = default;
