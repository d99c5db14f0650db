/*
 * Fills a fixed table of mass, RF and DC rows and interpolates between them. ParseDacTable clears
 * the table, reads whitespace-separated triples, skips any row whose RF is below the last kept
 * row's, and empties the table on a bad word or overflow.
 */
#include "engine/DacTable.h"

#include <cmath>

#include <QRegularExpression>

#include "foundation/NumberText.h"

namespace {

// Linear value on the line through A and B; equal masses give B's value instead of dividing by
// zero. Example: masses 10 and 20, RF 100 and 200, mass 15 gives 150.
double Between(const TDacRow& A, const TDacRow& B, double Mass, double TDacRow::*Value) {
    if (B.Mass == A.Mass) {
        return B.*Value;
    }
    return A.*Value + (B.*Value - A.*Value) * (Mass - A.Mass) / (B.Mass - A.Mass);
}

bool ReadNumber(QString Text, double& Value) {
    // Either decimal separator reads; non-finite numbers are refused.
    Text.replace(u',', u'.');
    return TryStrToFloat(Text, Value, TransportFormat()) && std::isfinite(Value);
}

}  // namespace

bool TDacTable::Add(const TDacRow& Row) {
    if (Full()) {
        return false;
    }
    Items[static_cast<size_t>(Count)] = Row;
    ++Count;
    return true;
}

void TDacTable::Interpolate(double Mass, double& RF, double& DC) const {
    int i = 1;
    // Stopping at Count - 1 keeps the upper row in range, so masses past the last row extrapolate
    // from the last two.
    while (i < Count - 1 && Items[static_cast<size_t>(i)].Mass < Mass) {
        ++i;
    }
    const TDacRow& below = Items[static_cast<size_t>(i - 1)];
    const TDacRow& above = Items[static_cast<size_t>(i)];
    RF = Between(below, above, Mass, &TDacRow::RF);
    DC = Between(below, above, Mass <= 0.5 ? 0.7 : Mass, &TDacRow::DC);
}

namespace vexo {

bool ParseDacTable(const QString& Text, TDacTable& Table) {
    static const QRegularExpression separators(QStringLiteral("[ \t\r\n]+"));
    Table.Clear();
    const QStringList words = Text.split(separators, Qt::SkipEmptyParts);
    // A row cut short rejects the whole text.
    if (words.size() % 3 != 0) {
        return false;
    }
    for (qsizetype i = 0; i < words.size(); i += 3) {
        TDacRow row;
        if (!ReadNumber(words.at(i), row.Mass) || !ReadNumber(words.at(i + 1), row.RF) ||
            !ReadNumber(words.at(i + 2), row.DC)) {
            Table.Clear();
            return false;
        }
        // Compared with the last kept row, not the last row read.
        if (Table.Count > 0 && row.RF < Table.Last().RF) {
            continue;
        }
        if (!Table.Add(row)) {
            Table.Clear();
            return false;
        }
    }
    return true;
}

}  // namespace vexo
