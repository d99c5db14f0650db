// The number texts of the study file's readings, written and read without building a string per
// number: a study holds millions of readings. Each routine gives exactly what the general
// formatting and conversion routines give for the same value (the tests hold them to that).
// Internal to the data library.
#pragma once

#include <string_view>

#include <QByteArrayView>
#include <QString>

namespace studynumbers {

// Room for any text these routines write.
constexpr int kTextCapacity = 64;

// Format("%0.<decimals>f", [value]) in the transport format (decimals 0..18); the text is written
// into `out` (kTextCapacity chars) and returned as a view of it.
std::string_view FixedText(double value, int decimals, char* out);
// Format("%0.<decimals>e", [value]) in the transport format (decimals 0..17).
std::string_view ExponentText(double value, int decimals, char* out);

// The stored text of a reading's mass: "%0.8f" for a skTrends scan, else "%0.2f".
std::string_view MassText(double mass, bool trends, char* out);
// The stored text of a reading's intensity: "%0.8e".
std::string_view IntensityText(double intensity, char* out);

// TransportStrToFloat of a stored value given as its raw bytes (UTF-16LE when `wide`, else
// UTF-8): the common plain numbers are converted in place, anything else goes through
// TransportStrToFloat itself, which raises its own message for a text that is not a number.
double TransportNumber(QByteArrayView bytes, bool wide);
double TransportNumber(const QString& text);

// A composition number (Unknown, Amount, Confidence): fixed-point with six decimals, padded on
// the left with blanks to 8 characters, when 0.000001 <= |value| <= 99.999999 or value is 0;
// otherwise exponent notation with six decimals and a two-digit exponent (1.000000E+02).
QString CompositionNumberText(double value);

}  // namespace studynumbers
