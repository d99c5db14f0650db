// Format with the Delphi rules the system's texts are written in:
//   %[index:][-][width][.precision]type, with '*' taking index, width or precision from the
//   arguments; types d u x (integers; the precision pads with zeros, x is upper-case hex),
//   e f g n (floating point), s (text, the precision cuts it), p (pointer) and %%.
//   %e: one digit, the point, `precision` decimals (default: 15 significant digits in all),
//   'E', the sign and at least three exponent digits: 1.23456000000000E+002, 1.23400000E-009.
//   %f and %n: `precision` decimals, default 2, %n with thousands separators.
//   %g: the general form with `precision` significant digits (default 15).
// An argument of the wrong kind raises "Format '<format>' invalid or incompatible with
// argument"; a missing one "No argument for format '<format>'".
// The default record is the transport format: data never depends on the user's locale.
// Display code passes LocalFormat() explicitly.
#pragma once

#include <initializer_list>
#include <span>

#include <QChar>
#include <QString>

#include "foundation/DateTimeText.h"
#include "foundation/FormatSettings.h"
#include "foundation/NumberText.h"

class FormatArg {
public:
    enum Kind { Integer, Unsigned, Float, Text, Pointer };

    FormatArg(int value)
        : FKind(Integer)
        , FInteger(value)
        , FNarrow(true) {}
    FormatArg(long value)
        : FKind(Integer)
        , FInteger(value) {}
    FormatArg(long long value)
        : FKind(Integer)
        , FInteger(value) {}
    FormatArg(unsigned value)
        : FKind(Unsigned)
        , FUnsigned(value)
        , FNarrow(true) {}
    FormatArg(unsigned long value)
        : FKind(Unsigned)
        , FUnsigned(value) {}
    FormatArg(unsigned long long value)
        : FKind(Unsigned)
        , FUnsigned(value) {}
    FormatArg(double value)
        : FKind(Float)
        , FFloat(value) {}
    FormatArg(const QString& value)
        : FKind(Text)
        , FText(value) {}
    FormatArg(const char* value)
        : FKind(Text)
        , FText(QString::fromUtf8(value)) {}
    FormatArg(QChar value)
        : FKind(Text)
        , FText(value) {}
    FormatArg(char value)
        : FKind(Text)
        , FText(QChar::fromLatin1(value)) {}
    FormatArg(const void* value)
        : FKind(Pointer)
        , FPointer(value) {}
    // A Boolean has no format type; without this it would quietly print as 0 or 1.
    FormatArg(bool) = delete;

    Kind ArgKind() const { return FKind; }
    qint64 IntegerValue() const { return FInteger; }
    quint64 UnsignedValue() const { return FUnsigned; }
    double FloatValue() const { return FFloat; }
    const QString& TextValue() const { return FText; }
    const void* PointerValue() const { return FPointer; }
    // A 32-bit argument: %u and %x show a negative value as its 32-bit pattern.
    bool Narrow() const { return FNarrow; }

private:
    Kind FKind;
    qint64 FInteger = 0;
    quint64 FUnsigned = 0;
    double FFloat = 0;
    QString FText;
    const void* FPointer = nullptr;
    bool FNarrow = false;
};

QString Format(const QString& format, std::initializer_list<FormatArg> args,
               const TFormatSettings& settings = TransportFormat());

// The same for an argument list built at run time.
QString FormatArgList(const QString& format, std::span<const FormatArg> args,
                      const TFormatSettings& settings = TransportFormat());
