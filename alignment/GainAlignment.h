// The gain alignment: linear corrections of raw readings per SEM voltage, amplifier gain and
// DSP gain. The client carries it only as the RF settings' text; the engine parses that text
// into this table and converts every raw reading through it.
#pragma once

#include <QString>
#include <QtGlobal>

#include "foundation/AdvancedList.h"
#include "foundation/kzTypes.h"

// One correction. The key is (SEM, Gain, dspGain); the other fields besides Multiplier and
// Offset are carried for the table's full record and have no use in this program.
class TGainAlignmentItem {
public:
    quint16 SEM = 0;  // SEM voltage the entry is for; 0 = SEM off
    // A TAmpGain ordinal. A text naming no gain stores 4, which no reading ever matches, so
    // the field is wider than the enumeration (a TAmpGain cannot hold 4 in C++).
    int Gain = ag100G;
    quint8 dspGain = 0;
    double Multiplier = 0;
    double Offset = 0;
    int MaxDC = 0;
    int MinDC = 0;
    double NoiseThreshold = 0;
    double LowPeakMass = 0;
    double HighPeakMass = 0;
    double Mass = 0;
    bool Scan = false;
    bool CalcAlignment = false;

    bool HasKey(quint16 ASEM, int AGain, quint8 AdspGain) const {
        return SEM == ASEM && Gain == AGain && dspGain == AdspGain;
    }
};

class TGainAlignment : public TAdvancedListOf<TGainAlignmentItem> {
public:
    // The engine creates it owning its items.
    explicit TGainAlignment(bool DisposeOnDelete = true);
    ~TGainAlignment() override;

    // The entry found by the last lookup, or nil; not owned. Forgotten whenever an entry is
    // disposed of, so it never points into a replaced table.
    TGainAlignmentItem* PreviousAlignMatch = nullptr;

    // Replaces the table with the records of the text: one record per line,
    // "T1000 100M 2 1.00000000E+000<TAB>0.00000000E+000", "F" instead of the SEM field when
    // the SEM is off. False for a text not starting with "F" or "T" (table left empty) and
    // for a record that does not read (the records before it stay).
    bool SetAsString(const QString& s);

    // Replaces Multiplier and Offset of the entry with exactly this key, or appends one.
    TGainAlignmentItem* Add(quint16 SEM, int Gain, quint8 dspGain, double Multiplier, double Offset);

    // Multiplier × Value + Offset of the entry that serves this key, or Value unchanged.
    double Align(quint16 SEM, TAmpGain Gain, quint8 dspGain, double Value);

    void DisposeItem(int index) override;

private:
    // The entry with exactly this key (first in list order), or nil.
    TGainAlignmentItem* GetItems(quint16 SEM, int Gain, quint8 dspGain) const;
    // The entry of the same gain and DSP gain with the nearest SEM voltage (first on ties);
    // nil for the reference point and when no entry has that gain and DSP gain.
    TGainAlignmentItem* GetNearestItems(quint16 SEM, int Gain, quint8 dspGain) const;
};
