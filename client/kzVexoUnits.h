// The measurement units the client asks the engine to report readings in, and their words in
// the "SET UNITS" command. The engine keeps an enumeration of its own for its conversions.
#pragma once

#include <QString>

enum TVexoUnits { iuUnknown, iuVolts, iuAmps, iuPressure, iuRaw };

// "VOLTS", "AMPS", "PRESSURE", "RAW" for iuVolts to iuRaw; the empty text for iuUnknown,
// which has no word and is never sent.
QString VexoUnitsCommand(TVexoUnits Units);
