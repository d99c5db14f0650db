// An instrument's serial number comes from the head or from a USB device and is not trusted:
// before it becomes part of a settings server address or a file name it must pass this check.
#pragma once

#include <QString>

// Longer serial numbers than any head reports are refused with the rest.
inline constexpr int MaxSerialNumberLength = 64;

// Letters, digits, '-' and '_' only, 1 to MaxSerialNumberLength characters.
bool IsSafeSerialNumber(const QString& Serial);

// What the user is told when a serial number is refused.
QString RefusedSerialNumberText(const QString& Serial);
