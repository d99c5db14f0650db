// The DAC alignment text as the settings document carries it, through the engine's table
// reader, the least-squares fit and the extension rows, then the DAC words of masses over the
// whole range in every DAC mode. Whatever the text, the tables stay within their 40 rows and
// every word is a number in 0..65535.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "engine/MassControl.h"
#include "fuzz/FuzzOptions.h"

namespace {

void CheckTable(const TDacTable& Table) {
    if (Table.Count < 0 || Table.Count > TDacTable::MaxRows) {
        std::abort();
    }
}

void CheckWord(double Word) {
    if (!std::isfinite(Word) || Word < 0 || Word > 65535) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    TMassControl control;
    control.SetDacAlignment(text);
    CheckTable(control.DacTableLow);
    CheckTable(control.DacTableHigh);
    const TDacMode mode = control.DacMode;
    for (const TDacMode tried : {mode, dmServer, dmNone}) {
        for (const double mass : {-1.0, 0.0, 0.5, 1.0, 17.25, 99.9, 300.0, 1000.0}) {
            control.DacMode = tried;
            double rf = 0;
            double dc = 0;
            control.DacWordsFor(mass, rf, dc);
            CheckWord(rf);
            CheckWord(dc);
            const QByteArray words = control.SetDACs(dc, dc, 10, true, mass, rf, control.DCIntercept);
            if (words.size() != 8) {
                std::abort();
            }
        }
    }
    return 0;
}
