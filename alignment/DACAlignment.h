// The DAC alignment: the RF and DC DAC values at calibrated masses, in a low-mass segment and
// a full-range segment. Every RF settings set owns one; its text travels to the engine with
// SET DAC_ALIGNMENT, where the engine builds its mass-to-DAC tables from it.
#pragma once

#include <QString>

#include "foundation/AdvLists.h"

// The simple mass adjustment of a segment, applied to the masses when the text is formed.
// A k of 0 means that the masses are not adjusted.
struct TSorellMassAdjustment {
    double k = 0;
    double d = 0;
};

// Point i is (Masses[i], RFDACs[i], DCDACs[i]), in the order of the text it was read from;
// the three lists always have the same length.
class TDacAlignmentSegment {
public:
    TDacAlignmentSegment() = default;
    TDacAlignmentSegment(const TDacAlignmentSegment&) = delete;
    TDacAlignmentSegment& operator=(const TDacAlignmentSegment&) = delete;

    TDoubleList Masses;
    TDoubleList RFDACs;
    TDoubleList DCDACs;
    TSorellMassAdjustment SorellMassAdjustment;

    int Count() const { return Masses.Count(); }
    void Clear();
    void AddPoint(double Mass, double RFDAC, double DCDAC);

    // One line "mass<TAB>RF<TAB>DC<CR><LF>" per point, two decimals, decimal point.
    QString AsString() const;
    // Reads three leading numbers per non-empty line (blanks and tabs alike, '.' only; what
    // follows the third is ignored). A number that does not read empties the segment.
    void SetAsString(const QString& Text);
};

class TDACAlignment {
public:
    TDACAlignment() = default;
    TDACAlignment(const TDACAlignment&) = delete;
    TDACAlignment& operator=(const TDACAlignment&) = delete;

    TDacAlignmentSegment Low;
    TDacAlignmentSegment Full;

    // The lines of Low, CR LF "===" CR LF, the lines of Full.
    QString AsString() const;
    // The part before the first "===" goes to Low, the rest to Full (empty without "===");
    // each segment parses on its own, so a fault in one leaves the other's points.
    void SetAsString(const QString& Text);
};
