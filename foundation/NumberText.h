// Numbers to text and back with the Delphi rules the system's files and protocol texts
// were written with: decimal digits rounded half away from zero, three-digit exponents in
// the scientific form, 15 significant digits in the general form. The conversions with a
// decimal separator take the format record and default to the transport format; display
// code passes LocalFormat() explicitly. Nothing here depends on the C library's locale.
#pragma once

#include <QString>

#include "foundation/FormatSettings.h"

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// Precision: significant digits (ffGeneral, ffExponent; at most 18), or the largest number of
// digits left of the point before ffFixed/ffNumber fall back to the general form.
// Digits: decimals (ffFixed, ffNumber; 0..18) or the least number of exponent digits (0..4).
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings = TransportFormat());

// General form with 15 significant digits: fixed while the value has at most 15 digits left
// of the point and is at least 0.0001, else d.dddE[-]x ("1E15", "1E-5").
QString FloatToStr(double Value, const TFormatSettings& Settings = TransportFormat());

// Accepts blanks around the number, a sign, digits with the settings' decimal separator, an
// exponent ("1.5E-3"), and the NAN/INF texts FloatToStr writes; no thousands separators.
// StrToFloat raises "'<text>' is not a valid floating point value".
bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& Settings = TransportFormat());
double StrToFloat(const QString& S, const TFormatSettings& Settings = TransportFormat());
double StrToFloatDef(const QString& S, double Default, const TFormatSettings& Settings = TransportFormat());

// Decimal or, with a "$" or "0x" prefix, hexadecimal; leading blanks allowed, trailing text
// not. StrToInt raises "'<text>' is not a valid integer value".
bool TryStrToInt(const QString& S, int& Value);
bool TryStrToInt64(const QString& S, qint64& Value);
int StrToInt(const QString& S);
qint64 StrToInt64(const QString& S);
int StrToIntDef(const QString& S, int Default);

QString IntToStr(qint64 Value);
// Upper-case hexadecimal with at least Digits digits; a negative int shows its 32-bit
// pattern, a negative 64-bit value its 64-bit pattern.
QString IntToHex(int Value, int Digits);
QString IntToHex(qint64 Value, int Digits);
