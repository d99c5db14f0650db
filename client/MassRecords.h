// Per-mass records of the settings catalogue: the mass locations an RF set carries in the
// settings document, and the declared gain records (per-mass gains, gain factors, reading
// status) that this program creates empty or not at all.
#pragma once

#include <QtGlobal>

#include "foundation/AdvancedList.h"

struct TMassLocation {
    quint16 Mass = 0;
    double Location = 0;
};

struct TMassGain {
    quint16 Mass = 0;
    quint16 Gain = 0;
    quint16 dspGain = 0;
    quint16 SaturationGain = 0;
    quint16 SaturationDSPGain = 0;
    quint8 SEM = 0;
    quint8 SaturationSEM = 0;
    double Value = 0;
};

enum TMassReadingStatus { mrsUnknown, mrsRescan, mrsOK, mrsSaturated };

struct TMassReadingInfo {
    TMassReadingStatus Status = mrsUnknown;
    quint16 Gain = 0;
    quint16 dspGain = 0;
    quint8 SEM = 0;
};

// The mass locations of an RF set: "MASS_LOCATIONS" holding one "MASS_LOCATION" element per
// record, each with "Mass" (integer) and "Location" (number).
class TMassLocations : public TAdvancedListOf<TMassLocation> {
public:
    TMassLocations();

    void LoadItem(TxmlNode* node) override;
};

class TMassGains : public TAdvancedListOf<TMassGain> {
public:
    TMassGains()
        : TAdvancedListOf<TMassGain>(true) {}
};

struct TGainData {
    int Gain = 0;
    double Multiplier = 0;
    double Offset = 0;
};

class TGainList : public TAdvancedListOf<TGainData> {
public:
    TGainList()
        : TAdvancedListOf<TGainData>(true) {}
};
