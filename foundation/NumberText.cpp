/*
 * Converts between doubles and text without the C locale. ToDecimal turns a double into at most 18
 * decimal digits and an exponent, rounded half away from zero; the general, exponent and fixed
 * writers then lay those digits out with the separators of a TFormatSettings. Reading goes the
 * other way: TryStrToFloat checks the text by hand, copies it into an ASCII buffer with '.' as the
 * point, and lets std::from_chars do the arithmetic. Integer reading accepts decimal text and
 * hexadecimal text with a '$' or 0x prefix, and the throwing and defaulting variants are built on
 * the Try functions.
 */
#include "foundation/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <QVarLengthArray>

#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"

namespace {

// A value as decimal digits: Value = 0.Digits * 10^Exponent. Empty digits stand for zero.
struct DecimalRecord {
    bool Negative = false;
    bool NotANumber = false;
    bool Infinite = false;
    int Exponent = 0;
    std::string Digits;
};

// The system's conversions first take 18 significant digits and then round half away from
// zero to what the format asks for: at most `precision` significant digits and at most
// `decimals` digits after the point. 0.125 to two decimals is 0.13, not the 0.12 of printf.
constexpr int kMaxDigits = 18;
// Passing this as decimals turns the decimal limit off, so only significant digits are limited.
constexpr int kNoDecimalLimit = 9999;

DecimalRecord ToDecimal(double value, int precision, int decimals) {
    DecimalRecord rec;
    if (std::isnan(value)) {
        rec.NotANumber = true;
        return rec;
    }
    rec.Negative = std::signbit(value);
    if (std::isinf(value)) {
        rec.Infinite = true;
        return rec;
    }
    const double magnitude = std::fabs(value);
    if (magnitude == 0) {
        rec.Negative = false;
        return rec;
    }
    // "d.dddde+x", read where it was written rather than copied into temporary texts.
    char buffer[64];
    // Scientific form with 17 digits after the point gives 18 significant digits; 1234.5 becomes
    // "1.23450000000000000e+03".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                      std::chars_format::scientific, kMaxDigits - 1);
    const char* const e = std::find(buffer, result.ptr, 'e');
    std::string& digits = rec.Digits;
    digits.reserve(kMaxDigits + 1);
    // The digits are the first character plus everything between the point and the 'e', here
    // "123450000000000000".
    digits += buffer[0];
    if (e - buffer > 2) {
        digits.append(buffer + 2, size_t(e - buffer - 2));
    }
    const char* exponentText = e + 1;
    const bool negativeExponent = exponentText < result.ptr && *exponentText == '-';
    if (exponentText < result.ptr && (*exponentText == '+' || *exponentText == '-')) {
        ++exponentText;
    }
    int exponent = 0;
    std::from_chars(exponentText, result.ptr, exponent);
    // Adding one moves from d.ddd times 10^x to 0.dddd times 10^(x+1), so 1234.5 has Exponent 4.
    rec.Exponent = (negativeExponent ? -exponent : exponent) + 1;

    // keep is how many digits survive; with a decimal limit it is the digits before the point plus
    // the decimals, so 1234.5 to 0 decimals keeps 4.
    int keep = std::clamp(precision, 0, kMaxDigits);
    if (decimals < kNoDecimalLimit) {
        keep = std::min(keep, rec.Exponent + decimals);
    }
    // A negative keep means the value is under a tenth of the last requested place and rounds to
    // zero; for example 0.0004 to two decimals has Exponent -3 and keep -1.
    if (keep < 0) {
        digits.clear();
        rec.Negative = false;
        rec.Exponent = 0;
        return rec;
    }
    // Rounding looks only at the first dropped digit: 1234.5 with keep 4 sees '5' and rounds to
    // 1235.
    bool roundUp = keep < int(digits.size()) && digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp) {
        int i = keep - 1;
        // Nines carry to the left: 9.996 to two decimals keeps "999", which becomes "000"; with no
        // digit left to raise, a leading 1 is added and Exponent goes up by one, giving 10.
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++digits[i];
        } else {
            // Inserting the 1 and dropping the last digit keeps the length at keep; when keep is 0
            // that leaves nothing, so the single digit is set directly. For example 0.006 to two
            // decimals has keep 0 and ends as "1" with Exponent -1, which is 0.01.
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            if (keep == 0) {
                digits.assign(1, '1');
            }
            ++rec.Exponent;
        }
    }
    // Trailing zeros are dropped so writers can rely on the digit count; a result with no digits
    // is zero and loses its sign, so -0.001 to two decimals is written without a minus.
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.empty()) {
        rec.Negative = false;
        rec.Exponent = 0;
    }
    return rec;
}

// NaN is written without a sign; infinities keep theirs.
QString SpecialText(const DecimalRecord& rec) {
    if (rec.NotANumber) {
        return QStringLiteral("NAN");
    }
    return rec.Negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// A number's text, put together on the stack and made a QString once: every number the system
// prints passes here, and the temporary texts it was built from were most of the cost.
class TNumberText {
public:
    void Add(QChar c) { FText.append(c); }
    void Add(std::string_view digits) {
        for (const char c : digits) {
            FText.append(QLatin1Char(c));
        }
    }
    void Zeros(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            FText.append(u'0');
        }
    }
    // Writes 'E', then the sign, then the magnitude padded with zeros to minDigits: exponent -5
    // with minDigits 2 gives "E-05", and exponent 3 with a plus sign gives "E+03".
    void Exponent(int exponent, int minDigits, bool plusSign) {
        Add(u'E');
        if (exponent < 0) {
            Add(u'-');
        } else if (plusSign) {
            Add(u'+');
        }
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(exponent));
        const auto written = size_t(result.ptr - buffer);
        if (minDigits > 0 && written < size_t(minDigits)) {
            Zeros(size_t(minDigits) - written);
        }
        Add(std::string_view(buffer, written));
    }
    QString Text() const { return QString(FText.constData(), FText.size()); }

private:
    // A sign, eighteen digits, a separator and an exponent fit without going to the heap.
    QVarLengthArray<QChar, 40> FText;
};

QString Latin(const std::string& s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QString GeneralText(double value, int precision, int expDigits, const TFormatSettings& settings) {
    precision = std::clamp(precision, 1, kMaxDigits);
    const DecimalRecord rec = ToDecimal(value, precision, kNoDecimalLimit);
    if (rec.NotANumber || rec.Infinite) {
        return SpecialText(rec);
    }
    if (rec.Digits.empty()) {
        return QStringLiteral("0");
    }
    TNumberText out;
    if (rec.Negative) {
        out.Add(u'-');
    }
    const std::string_view d = rec.Digits;
    // The exponent form is used when the integer part needs more than precision digits or the
    // value is below 0.0001. With precision 15, 1E15 prints as "1E15" and 0.00001 as "1E-5", while
    // 0.0001 stays "0.0001".
    if (rec.Exponent > precision || rec.Exponent < -3) {
        out.Add(QLatin1Char(d[0]));
        if (d.size() > 1) {
            out.Add(settings.DecimalSeparator);
            out.Add(d.substr(1));
        }
        out.Exponent(rec.Exponent - 1, std::clamp(expDigits, 0, 4), false);
        return out.Text();
    }
    // When Exponent is 0 or below, the text is "0." followed by -Exponent zeros; 0.05 has digits
    // "5" and Exponent -1, giving "0.05".
    if (rec.Exponent <= 0) {
        out.Add(u'0');
        out.Add(settings.DecimalSeparator);
        out.Zeros(size_t(-rec.Exponent));
        out.Add(d);
        return out.Text();
    }
    const size_t whole = size_t(rec.Exponent);
    // All digits lie before the point: 1200 has digits "12" and Exponent 4, so two zeros are
    // added.
    if (d.size() <= whole) {
        out.Add(d);
        out.Zeros(whole - d.size());
        return out.Text();
    }
    out.Add(d.substr(0, whole));
    out.Add(settings.DecimalSeparator);
    out.Add(d.substr(whole));
    return out.Text();
}

// Always writes d.ddd with exactly precision significant digits and a signed exponent; 1234.5 at
// precision 4 with Digits 2 gives "1.235E+03".
QString ExponentFormText(double value, int precision, int expDigits, const TFormatSettings& settings) {
    precision = std::clamp(precision, 1, kMaxDigits);
    DecimalRecord rec = ToDecimal(value, precision, kNoDecimalLimit);
    if (rec.NotANumber || rec.Infinite) {
        return SpecialText(rec);
    }
    // Zero is 0.000E+00; the digits are padded with zeros to the precision.
    const std::string_view d = rec.Digits.empty() ? std::string_view("0") : std::string_view(rec.Digits);
    const std::string_view shown = d.substr(0, size_t(precision));
    TNumberText out;
    if (rec.Negative) {
        out.Add(u'-');
    }
    out.Add(QLatin1Char(shown[0]));
    if (precision > 1) {
        out.Add(settings.DecimalSeparator);
        out.Add(shown.substr(1));
        // Digits dropped as trailing zeros come back here: 2.5 at precision 4 shows "2.500".
        out.Zeros(size_t(precision) - shown.size());
    }
    // Zero has no digits and Exponent 0, so its exponent is forced to 0 rather than -1.
    out.Exponent(rec.Digits.empty() ? 0 : rec.Exponent - 1, std::clamp(expDigits, 0, 4), true);
    return out.Text();
}

// decimals both limits rounding in ToDecimal and fixes how many digits follow the point, while
// precision still caps the significant digits.
QString FixedText(double value, int precision, int decimals, bool thousands,
                  const TFormatSettings& settings) {
    precision = std::clamp(precision, 1, kMaxDigits);
    decimals = std::clamp(decimals, 0, kMaxDigits);
    const DecimalRecord rec = ToDecimal(value, precision, decimals);
    if (rec.NotANumber || rec.Infinite) {
        return SpecialText(rec);
    }
    // When the integer part alone needs more than precision digits, the general form is used
    // instead: 1e20 at precision 15 has Exponent 21 and is written "1E20".
    if (rec.Exponent > precision) {
        return GeneralText(value, precision, 0, settings);
    }
    const std::string& d = rec.Digits;
    QString whole;
    if (rec.Exponent <= 0 || d.empty()) {
        whole = QStringLiteral("0");
    } else {
        // The whole part is the first Exponent digits, filled with zeros when fewer are left: 1200
        // has digits "12" and is padded to "1200".
        std::string w = d.substr(0, std::min(d.size(), size_t(rec.Exponent)));
        w.resize(size_t(rec.Exponent), '0');
        whole = Latin(w);
        if (thousands && !settings.ThousandSeparator.isNull()) {
            // Separators go in every three digits from the right: "1234567" gets one at position 4
            // and then one at 1, giving "1,234,567" with a comma separator.
            for (qsizetype pos = whole.size() - 3; pos > 0; pos -= 3) {
                whole.insert(pos, settings.ThousandSeparator);
            }
        }
    }
    QString out = rec.Negative ? QStringLiteral("-") : QString();
    out += whole;
    if (decimals > 0) {
        std::string fraction;
        if (!d.empty()) {
            // A negative Exponent means zeros between the point and the first digit: 0.005 to
            // three decimals has digits "5" and Exponent -2, so the fraction is "005".
            if (rec.Exponent < 0) {
                fraction.assign(size_t(-rec.Exponent), '0');
                fraction += d;
            } else if (d.size() > size_t(rec.Exponent)) {
                fraction = d.substr(size_t(rec.Exponent));
            }
        }
        // Padding to decimals brings back trailing zeros: 2.5 to three decimals ends in "500".
        fraction.resize(size_t(decimals), '0');
        out += settings.DecimalSeparator + Latin(fraction);
    }
    return out;
}

// Only ASCII digits count; any other character ends the number.
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings) {
    switch (Format) {
    case ffExponent:
        return ExponentFormText(Value, Precision, Digits, Settings);
    case ffFixed:
        return FixedText(Value, Precision, Digits, false, Settings);
    case ffNumber:
        return FixedText(Value, Precision, Digits, true, Settings);
    case ffGeneral:
        break;
    }
    return GeneralText(Value, Precision, Digits, Settings);
}

// General form with 15 significant digits and no minimum exponent width, so 0.1 prints as "0.1"
// and 1e20 as "1E20".
QString FloatToStr(double Value, const TFormatSettings& Settings) {
    return FloatToStrF(Value, ffGeneral, 15, 0, Settings);
}

bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& Settings) {
    const QString text = Trim(S);
    const QString upper = text.toUpper();
    // The special words are matched without regard to case after trimming, and they are the
    // spellings SpecialText writes.
    if (upper == u"NAN") {
        Value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (upper == u"INF" || upper == u"+INF" || upper == u"-INF") {
        Value = upper.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity();
        return true;
    }
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    // Only a '-' is copied into the buffer, because std::from_chars rejects a leading '+'.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (negative) {
        ascii += '-';
    }
    int mantissaDigits = 0;
    // The value is about 0.d * 10^(leading + exponent); only its sign matters, to tell a
    // number too large for a double from one too small.
    int leading = 0;
    int fractionDigits = 0;
    bool seenPoint = false;
    bool significant = false;
    // Digits and the first decimal separator are copied; anything else ends the mantissa, so a
    // second separator or a thousand separator makes the end check fail.
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            ascii += char(c.unicode());
            ++mantissaDigits;
            if (!seenPoint) {
                if (significant || c != u'0') {
                    significant = true;
                    ++leading;
                }
            } else {
                ++fractionDigits;
                if (!significant && c != u'0') {
                    significant = true;
                    // The first nonzero fraction digit sets leading to minus the zeros before it:
                    // "0.00012" gives -3, which matches 0.12 times 10^-3.
                    leading = -(fractionDigits - 1);
                }
            }
        } else if (c == Settings.DecimalSeparator && !seenPoint) {
            seenPoint = true;
            ascii += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) {
        return false;
    }
    int exponent = 0;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ascii += 'e';
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ascii += char(text[i].unicode());
            ++i;
        }
        int expDigits = 0;
        for (; i < n && IsDigit(text[i]); ++i) {
            ascii += char(text[i].unicode());
            // The exponent stops growing once it passes 100000, so a very long exponent cannot
            // overflow int; only the sign of leading + exponent is used later.
            if (exponent < 100000) {
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            }
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
        if (expNegative) {
            exponent = -exponent;
        }
    }
    // Any text left after the number or its exponent rejects the whole input, as in "12abc".
    if (i != n) {
        return false;
    }
    double result = 0;
    const auto parsed = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    if (parsed.ptr != ascii.data() + ascii.size()) {
        return false;
    }
    // std::from_chars reports a range error for both underflow and overflow, and leading +
    // exponent tells them apart: "1e-400" gives 1 - 400 <= 0 and reads as zero, while "1e400" is
    // rejected.
    if (parsed.ec == std::errc::result_out_of_range) {
        if (!significant || leading + exponent <= 0) {
            Value = negative ? -0.0 : 0.0;  // too small for a double: it is zero
            return true;
        }
        return false;
    }
    if (parsed.ec != std::errc() || std::isinf(result)) {
        return false;
    }
    Value = result;
    return true;
}

double StrToFloat(const QString& S, const TFormatSettings& Settings) {
    double value = 0;
    if (!TryStrToFloat(S, value, Settings)) {
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    }
    return value;
}

double StrToFloatDef(const QString& S, double Default, const TFormatSettings& Settings) {
    double value = 0;
    return TryStrToFloat(S, value, Settings) ? value : Default;
}

// Only blanks are skipped, and only before the number, so " 12" reads but "12 " fails.
bool TryStrToInt64(const QString& S, qint64& Value) {
    qsizetype i = 0;
    const qsizetype n = S.size();
    while (i < n && S[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (S[i] == u'+' || S[i] == u'-')) {
        negative = S[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && S[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n) {
        return false;
    }
    quint64 magnitude = 0;
    // Decimal text may reach 2^63 only when it is negative, so the whole qint64 range reads;
    // hexadecimal text may use all 64 bits.
    const quint64 limit = base == 16 ? std::numeric_limits<quint64>::max()
                                     : quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    for (; i < n; ++i) {
        const char16_t c = S[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        // The check runs before multiplying, so magnitude never wraps; it is magnitude * base +
        // digit <= limit, rearranged.
        if (magnitude > (limit - quint64(digit)) / quint64(base)) {
            return false;
        }
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    // Hexadecimal texts name bit patterns, so $FFFFFFFFFFFFFFFF is -1.
    Value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

bool TryStrToInt(const QString& S, int& Value) {
    qint64 wide = 0;
    if (!TryStrToInt64(S, wide)) {
        return false;
    }
    // Once TryStrToInt64 accepted the text, '$', 'x' or 'X' can only be a prefix. Hexadecimal text
    // up to $FFFFFFFF is taken as a 32-bit pattern, so "$FFFFFFFF" is -1 and "$80000000" is the
    // lowest int, while a decimal 2147483648 is rejected.
    const bool hex = S.contains(u'$') || S.contains(u'x') || S.contains(u'X');
    if (hex && wide >= 0 && wide <= qint64(std::numeric_limits<quint32>::max())) {
        Value = int(quint32(wide));
        return true;
    }
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        return false;
    }
    Value = int(wide);
    return true;
}

qint64 StrToInt64(const QString& S) {
    qint64 value = 0;
    if (!TryStrToInt64(S, value)) {
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(S));
    }
    return value;
}

int StrToInt(const QString& S) {
    int value = 0;
    if (!TryStrToInt(S, value)) {
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(S));
    }
    return value;
}

int StrToIntDef(const QString& S, int Default) {
    int value = 0;
    return TryStrToInt(S, value) ? value : Default;
}

QString IntToStr(qint64 Value) {
    return QString::number(Value);
}

QString IntToHex(int Value, int Digits) {
    // The value is read as unsigned 32 bits, so -1 gives "FFFFFFFF"; Digits only pads and never
    // cuts, so IntToHex(255, 4) is "00FF".
    return QString::number(quint32(Value), 16).toUpper().rightJustified(Digits, u'0');
}

QString IntToHex(qint64 Value, int Digits) {
    // The 64-bit form works the same way, so -1 gives sixteen F digits.
    return QString::number(quint64(Value), 16).toUpper().rightJustified(Digits, u'0');
}
