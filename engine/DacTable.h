// The engine's mass-to-DAC tables: rows of (mass, RF word, DC word) taken from the DAC
// alignment text, interpolated linearly to tune the quadrupole to any mass. The engine keeps
// one table for the low-mass RF range and one for the full range.
//
// Table text: numbers separated by blanks, tabs or line breaks ("." or "," as the decimal
// separator), three to a row: mass, RF, DC. A row whose RF falls below the previous row's is
// dropped (the RF amplitude rises with mass; such a row is a slip of the calibration).
#pragma once

#include <array>

#include <QString>

struct TDacRow {
    double Mass = 0;
    double RF = 0;
    double DC = 0;
};

class TDacTable {
public:
    static constexpr int MaxRows = 40;

    std::array<TDacRow, MaxRows> Items{};
    int Count = 0;

    void Clear() { Count = 0; }
    bool Full() const { return Count >= MaxRows; }
    // False, and nothing added, when the table is full.
    bool Add(const TDacRow& Row);
    const TDacRow& Last() const { return Items[static_cast<size_t>(Count - 1)]; }

    // RF and DC at the mass, interpolated between the first row (from the second on) whose mass
    // is not below it and the row before; beyond the last row the last two rows extrapolate.
    // DC is taken at 0.7 amu for masses up to 0.5, where the zero peak makes DC pointless.
    // Needs at least two rows.
    void Interpolate(double Mass, double& RF, double& DC) const;
};

namespace vexo {

// Reads a table text into the table. False for a text that does not read (a word, a row cut
// short, more rows than the table holds); the table is then left empty. An empty text is an
// empty table.
bool ParseDacTable(const QString& Text, TDacTable& Table);

}  // namespace vexo
