// The owned lists of settings sets, one per kind, and their owner: the client instrument
// keeps six of them and the connector looks its selection up in them by description and
// group.
#pragma once

#include <memory>

#include <QString>

#include "client/VEXOSettings.h"
#include "foundation/AdvancedList.h"
#include "foundation/kzTypes.h"

// A new, empty set of the kind's class.
std::unique_ptr<TInstrumentSettings> CreateInstrumentSettings(TInstrumentSettingsKind Kind);

// The XML item and sub-list names are the kind's group name ("RF_SETTINGS", ...).
class TInstrumentSettingsList : public TAdvancedListOf<TInstrumentSettings> {
public:
    TInstrumentSettingsList(TInstrumentSettingsKind AKind, int AInstrumentID, bool DisposeOnDelete,
                            TVexoSettingsOwner* AInstrument);

    TInstrumentSettingsKind Kind;
    int InstrumentID;
    TVexoSettingsOwner* Instrument;  // not owned

    // Refused (false) when already present; otherwise the set's Instrument becomes the
    // list's instrument (and an overall set's Owner this list).
    bool Add(TInstrumentSettings* p) { return TAdvancedListOf<TInstrumentSettings>::Add(p); }
    // The first set with exactly this description and group; nil for an empty name.
    TInstrumentSettings* Find(const QString& name, const QString& groupname) const;
    // The first set with this identifier.
    TInstrumentSettings* FindID(int ID) const;
    TInstrumentSettings* GetItem(int index) const { return Items(index); }

    // A list read through list persistence creates a set of its kind per item element.
    void LoadItem(TxmlNode* node) override;

protected:
    bool Add(void* item) override;
};

// Typed access for the lists of one kind.
template <typename T, TInstrumentSettingsKind K>
class TInstrumentSettingsListOf : public TInstrumentSettingsList {
public:
    TInstrumentSettingsListOf(int AInstrumentID, bool DisposeOnDelete, TVexoSettingsOwner* AInstrument)
        : TInstrumentSettingsList(K, AInstrumentID, DisposeOnDelete, AInstrument) {}

    bool Add(T* p) { return TInstrumentSettingsList::Add(p); }
    T* Items(int index) const { return static_cast<T*>(TInstrumentSettingsList::Items(index)); }
    T* GetItem(int index) const { return Items(index); }
    T* Find(const QString& name, const QString& groupname) const {
        return static_cast<T*>(TInstrumentSettingsList::Find(name, groupname));
    }
    T* FindID(int ID) const { return static_cast<T*>(TInstrumentSettingsList::FindID(ID)); }

protected:
    // Sets of another kind go in through a TInstrumentSettingsList reference only.
    using TInstrumentSettingsList::Add;
};

class TAmpSettingsList : public TInstrumentSettingsListOf<TAmpSettings, iskAmp> {
public:
    using TInstrumentSettingsListOf::TInstrumentSettingsListOf;
};

class TAutoRangeSettingsList : public TInstrumentSettingsListOf<TAutorangeSettings, iskAutorange> {
public:
    using TInstrumentSettingsListOf::TInstrumentSettingsListOf;
};

class TLensSettingsList : public TInstrumentSettingsListOf<TLensSettings, iskLens> {
public:
    using TInstrumentSettingsListOf::TInstrumentSettingsListOf;
};

class TRFSettingsList : public TInstrumentSettingsListOf<TRFSettings, iskRF> {
public:
    using TInstrumentSettingsListOf::TInstrumentSettingsListOf;
};

class TInletSettingsList : public TInstrumentSettingsListOf<TInletSettings, iskInlet> {
public:
    using TInstrumentSettingsListOf::TInstrumentSettingsListOf;
};

class TOverallSettingsList : public TInstrumentSettingsListOf<TOverallSettings, iskOverall> {
public:
    using TInstrumentSettingsListOf::TInstrumentSettingsListOf;
};

// Owns the six settings lists. The client instrument derives from it and adds the identity,
// the link and the dispatch.
class TVexoSettingsOwner : public TkzObject {
public:
    // The lists own their sets; AInstrumentID becomes their InstrumentID.
    explicit TVexoSettingsOwner(int AInstrumentID = 0);
    ~TVexoSettingsOwner() override;
    TVexoSettingsOwner(const TVexoSettingsOwner&) = delete;
    TVexoSettingsOwner& operator=(const TVexoSettingsOwner&) = delete;

    // The instrument has a low and a full mass range ("Dual_Mass_range" of its identity);
    // without it the RF sets' low-mass changeover reads as 0.
    bool DualMassRange = false;

    std::unique_ptr<TRFSettingsList> RFSettingsList;
    std::unique_ptr<TAmpSettingsList> AmpSettingsList;
    std::unique_ptr<TInletSettingsList> InletSettingsList;
    std::unique_ptr<TLensSettingsList> LensSettingsList;
    std::unique_ptr<TOverallSettingsList> OverallSettingsList;
    std::unique_ptr<TAutoRangeSettingsList> AutoRangeSettingsList;
};
