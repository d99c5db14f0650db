// The texts follow the system's conversion: the value is first taken to 18 significant digits,
// correctly rounded, and those digits are then rounded half away from zero to the digits the
// format keeps (0.125 to two decimals is 0.13). Values outside the plain range (not finite, or
// too large for the fixed form) are left to the general Format.
#include "data/StudyNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/DelphiFormat.h"
#include "foundation/NumberFormats.h"

namespace studynumbers {

namespace {

constexpr int kMaxDigits = 18;

// Value = 0.digits * 10^exponent; count == 0 stands for zero (and then negative is false).
struct TDecimal {
    bool negative = false;
    int exponent = 0;
    int count = 0;
    char digits[kMaxDigits + 1];
};

// The 18 significant digits of a finite, non-zero magnitude, rounded half away from zero to at
// most `keep` digits (keep < 0: zero), trailing zeros dropped.
void ToDecimal(double value, int decimalsLimit, int precision, TDecimal& out) {
    out.negative = std::signbit(value);
    out.count = 0;
    out.exponent = 0;
    const double magnitude = std::fabs(value);
    if (magnitude == 0) {
        out.negative = false;
        return;
    }
    char text[40];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kMaxDigits - 1);
    // "d.ddddddddddddddddde[+-]x..."
    char* e = std::find(text, result.ptr, 'e');
    out.digits[0] = text[0];
    std::memcpy(out.digits + 1, text + 2, static_cast<size_t>(kMaxDigits - 1));
    int exponent10 = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, exponent10);
    out.exponent = exponent10 + 1;

    int keep = std::min(precision, kMaxDigits);
    if (decimalsLimit >= 0)
        keep = std::min(keep, out.exponent + decimalsLimit);
    if (keep < 0) {
        out.negative = false;
        out.exponent = 0;
        return;
    }
    const bool roundUp = keep < kMaxDigits && out.digits[keep] >= '5';
    int count = keep;
    if (roundUp) {
        int i = keep - 1;
        while (i >= 0 && out.digits[i] == '9') {
            out.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++out.digits[i];
        } else {
            // All nines: 0.999.. becomes 0.1 * 10^(exponent + 1).
            out.digits[0] = '1';
            count = std::max(keep, 1);
            std::fill(out.digits + 1, out.digits + count, '0');
            ++out.exponent;
        }
    }
    while (count > 0 && out.digits[count - 1] == '0')
        --count;
    out.count = count;
    if (count == 0) {
        out.negative = false;
        out.exponent = 0;
    }
}

std::string_view FromQString(const QString& text, char* out) {
    const qsizetype n = std::min<qsizetype>(text.size(), kTextCapacity);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = static_cast<char>(text[i].unicode());
    return {out, static_cast<size_t>(n)};
}

}  // namespace

std::string_view FixedText(double value, int decimals, char* out) {
    // Beyond 15 whole digits the general Format switches forms; such masses are not plain readings.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return FromQString(Format(QStringLiteral("%0.*f"), {decimals, value}), out);
    TDecimal d;
    ToDecimal(value, decimals, kMaxDigits, d);
    char* p = out;
    if (d.negative)
        *p++ = '-';
    if (d.exponent <= 0 || d.count == 0) {
        *p++ = '0';
    } else {
        for (int i = 0; i < d.exponent; ++i)
            *p++ = i < d.count ? d.digits[i] : '0';
    }
    if (decimals > 0) {
        *p++ = '.';
        for (int i = 0; i < decimals; ++i) {
            // Fraction digit i stands at position exponent + i of the digit string.
            const int at = d.exponent + i;
            *p++ = (d.count > 0 && at >= 0 && at < d.count) ? d.digits[at] : '0';
        }
    }
    return {out, static_cast<size_t>(p - out)};
}

std::string_view ExponentText(double value, int decimals, char* out) {
    if (!std::isfinite(value))
        return FromQString(Format(QStringLiteral("%0.*e"), {decimals, value}), out);
    const int precision = decimals + 1;
    TDecimal d;
    ToDecimal(value, -1, precision, d);
    int exponent = d.exponent - 1;
    if (d.count == 0) {
        d.digits[0] = '0';
        d.count = 1;
        exponent = 0;
    }
    char* p = out;
    if (d.negative)
        *p++ = '-';
    *p++ = d.digits[0];
    if (precision > 1) {
        *p++ = '.';
        for (int i = 1; i < precision; ++i)
            *p++ = i < d.count ? d.digits[i] : '0';
    }
    *p++ = 'E';
    *p++ = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    for (auto n = end - digits; n < 3; ++n)
        *p++ = '0';
    p = std::copy(digits, end, p);
    return {out, static_cast<size_t>(p - out)};
}

std::string_view MassText(double mass, bool trends, char* out) {
    return FixedText(mass, trends ? 8 : 2, out);
}

std::string_view IntensityText(double intensity, char* out) {
    return ExponentText(intensity, 8, out);
}

namespace {

bool PlainCharacter(unsigned code, qsizetype position) {
    return (code >= '0' && code <= '9') || code == '.' || code == 'e' || code == 'E' || code == '-' ||
           (code == '+' && position > 0);
}

// Plain numbers ("28.02", "1.23400000E-009") are converted here; a sign in front, blanks,
// special values and anything odd go the general way, which accepts exactly what this accepts
// and gives the same value, since both end in from_chars on the same characters.
template <typename CodeAt>
bool ParsePlain(qsizetype length, CodeAt codeAt, double& value) {
    if (length <= 0 || length > kTextCapacity)
        return false;
    char ascii[kTextCapacity] = {};
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned code = codeAt(i);
        if (!PlainCharacter(code, i))
            return false;
        ascii[i] = static_cast<char>(code);
    }
    const auto result = std::from_chars(ascii, ascii + length, value);
    return result.ec == std::errc() && result.ptr == ascii + length && std::isfinite(value);
}

}  // namespace

double TransportNumber(QByteArrayView bytes, bool wide) {
    double value = 0;
    if (!wide) {
        if (ParsePlain(
                bytes.size(), [&](qsizetype i) { return unsigned{static_cast<quint8>(bytes[i])}; }, value))
            return value;
        return TransportStrToFloat(QString::fromUtf8(bytes));
    }
    const qsizetype length = bytes.size() / 2;
    const auto unitAt = [&](qsizetype i) {
        return static_cast<unsigned>(static_cast<quint8>(bytes[2 * i])) |
               static_cast<unsigned>(static_cast<quint8>(bytes[2 * i + 1])) << 8;
    };
    if (ParsePlain(length, unitAt, value))
        return value;
    QString text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(static_cast<char16_t>(unitAt(i)));
    return TransportStrToFloat(text);
}

double TransportNumber(const QString& text) {
    double value = 0;
    if (ParsePlain(
            text.size(), [&](qsizetype i) { return unsigned{text[i].unicode()}; }, value))
        return value;
    return TransportStrToFloat(text);
}

QString CompositionNumberText(double value) {
    const double magnitude = std::fabs(value);
    if (value == 0 || (magnitude >= 0.000001 && magnitude <= 99.999999))
        return Format(QStringLiteral("%8.6f"), {value});
    return FloatToStrF(value, ffExponent, 7, 2);
}

}  // namespace studynumbers
