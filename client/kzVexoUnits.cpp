/*
 * Maps each unit to its command word by position; any value outside the table gives the empty
 * text.
 */
#include "client/kzVexoUnits.h"

#include <array>

QString VexoUnitsCommand(TVexoUnits Units) {
    static const std::array<const char*, 5> kWords = {"", "VOLTS", "AMPS", "PRESSURE", "RAW"};
    const auto index = static_cast<size_t>(Units);
    return index < kWords.size() ? QString::fromLatin1(kWords[index]) : QString();
}
