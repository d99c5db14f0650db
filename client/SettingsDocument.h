// Reading an instrument settings document into the settings lists of the client instrument.
// Below the root, the element "Instrument" holds the identity (read by the instrument model),
// "Overall_Settings" with the entries that choose the defaults, and one element per kind
// ("rf_settings", "lens_settings", "inlet_settings", "electrometer_settings") with one child
// per settings set.
#pragma once

#include "client/SettingsLists.h"

class TVEXOConnector;
class TxmlDocument;
class TxmlNode;

// The set of each kind that the default overall entry names, or nil where the document holds
// no set of that group and description.
struct TDefaultSettings {
    TRFSettings* RFSettings = nullptr;
    TLensSettings* LensSettings = nullptr;
    TInletSettings* InletSettings = nullptr;
    TAmpSettings* AmpSettings = nullptr;
};

// The first child of "Overall_Settings" whose "default" reads true, else its first child;
// nil when it has none.
TxmlNode* DefaultOverallEntry(TxmlNode* OverallSettings);

// Appends every set of the "Instrument" element to the owner's RF, lens, inlet and amplifier
// lists, kind by kind in that order and each in document order, and fills Defaults (when
// several sets match an entry, the last one). False, with nothing added, when the element or
// its "Overall_Settings" is missing. A set that does not load (a pressure alignment or an
// integer that does not read) raises its error and nothing of the document is added: a
// later document must not find stale sets of a broken one first.
bool LoadInstrumentSettingsLists(TxmlNode* Instrument, TVexoSettingsOwner& Owner, TDefaultSettings& Defaults);
// The same for the "Instrument" element below the document's root.
bool LoadInstrumentSettingsLists(TxmlDocument& Document, TVexoSettingsOwner& Owner,
                                 TDefaultSettings& Defaults);

// Makes the connector use the default sets: their groups select the RF, lens, inlet and
// amplifier settings and their descriptions name them.
void SelectDefaultSettings(TVEXOConnector& Connector, const TDefaultSettings& Defaults);
