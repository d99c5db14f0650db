/*
 * Expands Delphi-style % specifiers in a pattern against a span of typed FormatArg values. Run
 * copies plain text and hands each % to Specifier. Specifier reads an optional index, a '-' flag,
 * a width and a precision, and Convert renders the value according to the type letter and the
 * argument's kind. Floats are passed to FloatToStrF with the settings. Arguments are used in order
 * through FNextArg: an "n:" index moves that cursor, and each '*' also uses up one argument. A
 * kind or letter that does not match raises the "invalid or incompatible" exception, and running
 * out of arguments raises "No argument".
 */
#include "foundation/DelphiFormat.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "foundation/Exceptions.h"

namespace {

// Delphi's %e precision counts the decimals after the point; without one the mantissa has
// 15 significant digits. The general and fixed forms keep Delphi's own defaults.
constexpr int kDefaultSignificantDigits = 15;
// This is the number of decimals for %f and %n when no precision is given.
constexpr int kDefaultDecimals = 2;
// The fixed and number forms ask for the maximum digit count, so that only the decimals argument
// limits them.
constexpr int kMaxFloatDigits = 18;
// This is the minimum number of exponent digits passed to FloatToStrF for %e and %g.
constexpr int kExponentDigits = 3;
// Widths and precisions beyond this are clamped; they only ever come from our own code.
constexpr int kMaxNumber = 9999;

class Formatter {
public:
    Formatter(const QString& format, std::span<const FormatArg> args, const TFormatSettings& settings)
        : FFormat(format)
        , FText(format.constData())
        , FArgs(args)
        , FSettings(settings) {}

    QString Run() {
        QString out;
        out.reserve(FFormat.size() + 16);
        const qsizetype n = FFormat.size();
        while (FPos < n) {
            const QChar c = FText[FPos++];
            if (c != u'%') {
                out += c;
                continue;
            }
            if (FPos >= n) {
                // A lone % at the end of the pattern is an error.
                Invalid();
            }
            // "%%" writes one percent sign and uses no argument.
            if (FText[FPos] == u'%') {
                out += u'%';
                ++FPos;
                continue;
            }
            out += Specifier();
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(FFormat));
    }

    const FormatArg& NextArg() {
        if (FNextArg >= FArgs.size()) {
            throw Exception(QStringLiteral("No argument for format '%1'").arg(FFormat));
        }
        return FArgs[FNextArg++];
    }

    // A run of digits or '*' (the next argument, which must be an integer).
    std::optional<int> ReadNumber() {
        const qsizetype n = FFormat.size();
        if (FPos < n && FText[FPos] == u'*') {
            ++FPos;
            const FormatArg& arg = NextArg();
            if (arg.ArgKind() == FormatArg::Integer) {
                // A width or precision taken from '*' may be negative, and Specifier turns a
                // negative width into left alignment.
                return int(std::clamp<qint64>(arg.IntegerValue(), -kMaxNumber, kMaxNumber));
            }
            if (arg.ArgKind() == FormatArg::Unsigned) {
                return int(std::min<quint64>(arg.UnsignedValue(), kMaxNumber));
            }
            Invalid();
        }
        std::optional<int> value;
        while (FPos < n && FText[FPos] >= u'0' && FText[FPos] <= u'9') {
            const int digit = FText[FPos].unicode() - u'0';
            // The value stops growing once it passes kMaxNumber, so a long run of digits cannot
            // overflow an int. For "123456", the value goes 1234 → 12345 and then stays at 12345.
            value = value.value_or(0) > kMaxNumber ? *value : value.value_or(0) * 10 + digit;
            ++FPos;
        }
        return value;
    }

    QString Specifier() {
        const qsizetype n = FFormat.size();
        std::optional<int> number = ReadNumber();
        if (FPos < n && FText[FPos] == u':') {
            if (!number || *number < 0) {
                Invalid();
            }
            // The index is zero-based and moves the cursor for every later argument. "%1:s %s"
            // uses argument 1 and then argument 2.
            FNextArg = size_t(*number);
            ++FPos;
            number.reset();
        }
        bool left = false;
        // A '-' is read only where no width has been read yet, meaning at the start or after an
        // index.
        if (!number) {
            if (FPos < n && FText[FPos] == u'-') {
                left = true;
                ++FPos;
            }
            number = ReadNumber();
        }
        int width = number.value_or(0);
        if (width < 0) {
            left = true;
            width = -width;
        }
        int precision = -1;
        if (FPos < n && FText[FPos] == u'.') {
            ++FPos;
            // A '.' with no digits, or with a negative '*' value, gives precision 0.
            precision = std::max(0, ReadNumber().value_or(0));
        }
        if (FPos >= n) {
            Invalid();
        }
        // Type letters are case-insensitive, so %x and %X both give uppercase hexadecimal.
        const QChar type = FText[FPos++].toUpper();
        QString text = Convert(type, NextArg(), precision);
        // Width pads with spaces only and never shortens text that is longer.
        if (width > text.size()) {
            const QString pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    static QString ZeroPad(QString digits, int precision) {
        const bool negative = digits.startsWith(u'-');
        if (negative) {
            digits.remove(0, 1);
        }
        if (precision > digits.size()) {
            // Zeros go after any minus sign. "-5" with precision 3 gives "-005".
            digits = QString(precision - digits.size(), u'0') + digits;
        }
        return negative ? u'-' + digits : digits;
    }

    QString Convert(QChar type, const FormatArg& arg, int precision) const {
        const FormatArg::Kind kind = arg.ArgKind();
        switch (type.unicode()) {
        case u'D':
            if (kind == FormatArg::Integer) {
                return ZeroPad(QString::number(arg.IntegerValue()), precision);
            }
            if (kind == FormatArg::Unsigned) {
                return ZeroPad(QString::number(arg.UnsignedValue()), precision);
            }
            break;
        case u'U':
        case u'X': {
            quint64 value = 0;
            if (kind == FormatArg::Integer) {
                // A negative argument shows its two's-complement pattern of its own width.
                value =
                    arg.Narrow() ? quint64(quint32(qint32(arg.IntegerValue()))) : quint64(arg.IntegerValue());
            } else if (kind == FormatArg::Unsigned) {
                value = arg.UnsignedValue();
            } else {
                break;
            }
            return ZeroPad(type == u'U' ? QString::number(value) : QString::number(value, 16).toUpper(),
                           precision);
        }
        case u'E':
        case u'F':
        case u'G':
        case u'N':
            if (kind == FormatArg::Float) {
                return FloatText(type, arg.FloatValue(), precision);
            }
            break;
        case u'S':
            if (kind == FormatArg::Text) {
                // For %s, precision limits the length, so "%.3s" of "abcdef" gives "abc".
                return precision >= 0 ? arg.TextValue().left(precision) : arg.TextValue();
            }
            break;
        case u'P':
            if (kind == FormatArg::Pointer) {
                // The value is padded to two hex digits per byte of a pointer, which is 16 digits
                // where pointers are 8 bytes.
                return QString::number(quint64(reinterpret_cast<std::uintptr_t>(arg.PointerValue())), 16)
                    .toUpper()
                    .rightJustified(int(sizeof(void*) * 2), u'0');
            }
            break;
        default:
            break;
        }
        // Every letter that is unknown or does not match the argument's kind ends here.
        Invalid();
    }

    QString FloatText(QChar type, double value, int precision) const {
        switch (type.unicode()) {
        case u'E':
            // %e's precision counts decimals, so one more significant digit is requested. "%.2e"
            // asks for 3 digits, as in 1.23E+003.
            return FloatToStrF(value, ffExponent, precision < 0 ? kDefaultSignificantDigits : precision + 1,
                               kExponentDigits, FSettings);
        case u'G':
            return FloatToStrF(value, ffGeneral, precision < 0 ? kDefaultSignificantDigits : precision,
                               kExponentDigits, FSettings);
        case u'N':
            return FloatToStrF(value, ffNumber, kMaxFloatDigits, precision < 0 ? kDefaultDecimals : precision,
                               FSettings);
        default:
            // Only F reaches this case.
            return FloatToStrF(value, ffFixed, kMaxFloatDigits, precision < 0 ? kDefaultDecimals : precision,
                               FSettings);
        }
    }

    // FFormat and FText both refer to the caller's string, which must outlive the formatter.
    const QString& FFormat;
    // The pattern's characters, read through a plain pointer: every index is checked against
    // its size before it is read, and QString's operator[] is a call with its own check in the
    // builds that keep assertions, for every character of every number the engine formats.
    const QChar* FText;
    std::span<const FormatArg> FArgs;
    const TFormatSettings& FSettings;
    qsizetype FPos = 0;
    size_t FNextArg = 0;
};

}  // namespace

QString FormatArgList(const QString& format, std::span<const FormatArg> args,
                      const TFormatSettings& settings) {
    // Each call builds its own Formatter, so the argument cursor and position start fresh every
    // time.
    return Formatter(format, args, settings).Run();
}

QString Format(const QString& format, std::initializer_list<FormatArg> args,
               const TFormatSettings& settings) {
    // The initializer_list's array lives until the end of the full expression, which covers the
    // whole formatting call.
    return FormatArgList(format, std::span<const FormatArg>(args.begin(), args.size()), settings);
}
