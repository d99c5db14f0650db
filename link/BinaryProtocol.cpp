/*
 * Converts client command text into escaped binary messages for the head, and head messages back
 * into reply text. Encoding runs TextToBinary, then EncodeBody, then Escaped. EncodeBody reads the
 * identifier and looks up the verb and optional parameter name in their tables. AppendValue then
 * turns each remaining word into a typed value. Decoding runs BinaryToText, then Unescaped, then
 * the status table, then a ValueReader loop over DecodeValue. Every vocabulary code is a table
 * position counted from 1, and every failure is an Exception raised through Fail.
 */
#include "link/BinaryProtocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include <QList>

#include "foundation/ByteReader.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberFormats.h"
#include "foundation/StringUtils.h"
#include "foundation/Words.h"
#include "link/hdlc.h"

namespace binaryprotocol {

namespace {

// CodeOf returns position plus one, so READ is code 1 and LOG is code 10; reordering the table
// changes every code on the wire.
constexpr const char* VerbTable[] = {
    "READ", "SET", "ASCAN", "STOP", "CLEAR", "RESET", "DISCONNECT", "PROMPT", "WRITE", "LOG",
};

// The head's own list: FILEDIR (14) and DATETIME (10) stand where the engine has separate
// names, and FILE (59) is the write-group entry. Every later code depends on these positions.
// clang-format off
constexpr const char* ParameterNameTable[] = {
    /*  1 */ "SOFTVER",             "ID",                  "TEMP",                "ELECTROMETER",
    /*  5 */ "FLOORS",              "FILAMENT",            "EMISSION",            "EMMISSION",
    /*  9 */ "INTERLOCK",           "DATETIME",            "DACS",                "ELECTROMETER_VOLTAGE",
    /* 13 */ "ELECTROMETER_RAW",    "FILEDIR",             "FILAMENT_TEST",       "REGISTER",
    /* 17 */ "ADC_INPUT",           "FIL_MONITOR",         "SECTOR_HEADER",       "FAT",
    /* 21 */ "DEGAS",               "DETAILED_DIR",        "ADC_SET_DACS",        "ADC_SET_MASS",
    /* 25 */ "3REGISTERS",          "RF_ID",               "RF_TEMP",             "RF_SOFTVER",
    /* 29 */ "PING",                "RF_TEST",             "STREAMS_PUMPS",       "FOCUS",
    /* 33 */ "SOURCE_VOLTAGE",      "EENERGY",             "SOURCE_CURRENT",      "HT",
    /* 37 */ "MASS",                "AMP_GAIN",            "AMP_BANDWIDTH",       "MASS_MULT",
    /* 41 */ "MASS_OFFSET",         "RF_FREQ",             "SETTLING_TIME",       "UNITS",
    /* 45 */ "STREAM",              "PUMPS",               "VACUUM_PUMP",         "ECU_RESOLUTION",
    /* 49 */ "SEM_VOLTAGE",         "AVERAGING",           "FLOORS_TYPE",         "OUTPUT",
    /* 53 */ "GAIN_ALIGNMENT",      "PRECISION",           "DACMODE",             "PRESSURE_ALIGNMENT",
    /* 57 */ "DAC_ALIGNMENT",       "RF_GAIN",             "FILE",                "CLIENT_TYPE",
    /* 61 */ "DC_ALIGNMENT",        "SECTOR",              "SECTOR_SEGMENT",      "SCRIPT_START",
    /* 65 */ "SCRIPT_END",          "REGISTERS",           "RF_ONLY",             "DAC",
    /* 69 */ "TEMP_AUTO_SETTLING",  "TGD",                 "CUSTOM",              "GAIN_DSP_ALIGNMENT",
    /* 73 */ "SERIAL_BUS_SPEED",    "USER_DAC",            "LOG",                 "BURST",
};
// clang-format on

// "OK, STARTING SCAN" is one entry: the head sends it as one keyword.
// clang-format off
constexpr const char* KeywordTable[] = {
    /*  1 */ "100G", "10G", "1G", "100M", "AUTOCENTER", "ON",
    /*  7 */ "OFF", "VOLTS", "PERCENTAGE", "PRESSURE", "AMPS", "RAW",
    /* 13 */ "MIN", "MAX", "AUTO", "===", "OK, STARTING SCAN", "FINISHED",
};
// clang-format on

// What the status byte of a head message puts after the identifier. Success is "OK" only
// when the message carries nothing else; other statuses add nothing.
struct StatusText {
    // Compared with the second byte of the unescaped head message.
    quint8 Status;
    const char* Text;
};
// BinaryToText appends the text of every entry whose Status matches; a status not listed adds
// nothing, and 11 and 13 both give a bare "!".
constexpr StatusText StatusTable[] = {
    {11, "!"},
    {12, "!#"},  // another client holds the head
    {13, "!"},
    {14, "!Client timeout"},
};
// Gives "OK" only when the message is exactly identifier and status, two bytes long.
constexpr quint8 StatusSuccess = 0;

// Byte and its escape code: escaping keeps the framing bytes out of the body.
struct EscapePair {
    char Plain;
    char Code;
};
// Escaped and Unescaped both search this table. The escape byte itself is listed, so a literal
// 0x1B in a body cannot be read as the start of a pair. For example, body byte 0x02 goes out as
// 0x1B 0x1C.
constexpr EscapePair EscapeTable[] = {{STX, 0x1C}, {ETX, 0x1D}, {Escape, 0x1E}};

// Delphi's SameText: letter case ignored for ASCII letters only.
bool SameText(QStringView word, QLatin1StringView entry) {
    // Different lengths can never match, so the character loop runs only on equal lengths.
    if (word.size() != entry.size()) {
        return false;
    }
    // Only a to z are folded, by subtracting 32; every other character, including non-ASCII
    // letters, must match exactly.
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (upper(word[i].unicode()) != upper(entry[i].unicode())) {
            return false;
        }
    }
    return true;
}

// The code of a word in a vocabulary (position from 1), or 0 when it is not in it.
int CodeOf(std::span<const char* const> vocabulary, QStringView word) {
    // Linear search where the first match wins; with case ignored, "set" yields code 2 from the
    // verb table.
    for (std::size_t i = 0; i < vocabulary.size(); ++i) {
        if (SameText(word, QLatin1StringView(vocabulary[i]))) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// TextToBinary replaces this message with its own prefixed text, but BinaryToText lets it reach
// the caller unchanged.
[[noreturn]] void Fail(const char* message) {
    throw Exception(QString::fromLatin1(message));
}

// An integer as the system reads one: optional sign, then decimal digits or "$" and
// hexadecimal digits, within the signed 32-bit range.
std::optional<qint32> ReadInteger(QStringView s) {
    bool negative = false;
    // A leading "+" is accepted and has no effect; the sign must come before any "$", so "-$10"
    // reads as -16.
    if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+')) {
        negative = s[0] == u'-';
        s = s.sliced(1);
    }
    int base = 10;
    if (!s.isEmpty() && s[0] == u'$') {
        base = 16;
        s = s.sliced(1);
    }
    // Nothing left after the prefixes, as in "", "-" or "$", is not an integer.
    if (s.isEmpty()) {
        return std::nullopt;
    }
    qint64 magnitude = 0;
    for (const QChar c : s) {
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c.unicode() - u'0';
        } else if (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f') {
            digit = c.toLower().unicode() - u'a' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        magnitude = magnitude * base + digit;
        // Stopping once the magnitude passes 2^31 lets -2147483648 through. It also ends long
        // digit strings early, before the qint64 could overflow.
        if (magnitude > qint64(1) << 31) {
            return std::nullopt;
        }
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // 2147483648 passes the magnitude check but is refused here when it has no minus sign.
    if (value > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return static_cast<qint32>(value);
}

// Writes the low `bytes` bytes of value, high byte first; for example, 0x1234 with 2 gives 0x12
// 0x34, and with 1 only 0x34.
void AppendBigEndian(QByteArray& out, quint32 value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

void AppendValue(QByteArray& body, QStringView word) {
    // Keywords are tried first, so "ON" or "100M" travel as keywords and never as numbers. Their
    // code goes low byte first, so "AUTO" (code 15) gives 0x04 0x0F 0x00.
    if (const int keyword = CodeOf(Keywords(), word)) {
        body.append(char(vtKeyword));
        body.append(static_cast<char>(keyword & 0xFF));
        body.append(static_cast<char>(keyword >> 8));
        return;
    }
    // Any '.', 'e' or 'E' in a non-keyword word selects a single-precision value.
    if (word.contains(u'.') || word.contains(u'e') || word.contains(u'E')) {
        const float value = static_cast<float>(TransportStrToFloat(word.toString()));
        // A double too large for float becomes infinite after narrowing and is refused rather than
        // sent.
        if (!std::isfinite(value)) {
            Fail("Number out of single precision range");
        }
        body.append(char(vtSingle));
        AppendBigEndian(body, std::bit_cast<quint32>(value), 4);
        return;
    }
    const std::optional<qint32> value = ReadInteger(word);
    if (!value) {
        Fail("Not an integer");
    }
    // Negatives are below 256 and go as one byte: -1 gives 0x03 0xFF, 300 gives 0x02 0x01 0x2C,
    // and 70000 takes the four-byte form.
    if (*value < 256) {
        body.append(char(vtByte));
        AppendBigEndian(body, static_cast<quint32>(*value), 1);
    } else if (*value > 65535) {
        body.append(char(vtLongWord));
        AppendBigEndian(body, static_cast<quint32>(*value), 4);
    } else {
        body.append(char(vtWord));
        AppendBigEndian(body, static_cast<quint32>(*value), 2);
    }
}

// Blanks, tabs and line ends separate the words of a command.
QList<QStringView> Words(QStringView text) {
    QList<QStringView> words;
    ForEachWord(text, [&words](QStringView word) { words.append(word); });
    return words;
}

QByteArray EncodeBody(QStringView text) {
    // When the whole text arrives wrapped, the leading STX is dropped and the last character is
    // taken as the closing ETX.
    if (text.startsWith(QChar(STX))) {
        text = text.sliced(1);
        if (!text.isEmpty()) {
            text.chop(1);
        }
    }
    // The first colon ends the identifier, so "7:SET AMP_GAIN 100M" has identifier 7.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) {
        Fail("Command identifier missing");
    }
    const std::optional<qint32> identifier = ReadInteger(text.left(colon));
    if (!identifier) {
        Fail("Command identifier is not a number");
    }
    // The client wraps a long command after its identifier ("5:", STX, text, ETX); the head
    // takes only the text.
    QStringView command = text.sliced(colon + 1);
    if (command.startsWith(QChar(STX))) {
        command = command.sliced(1);
        if (command.endsWith(QChar(ETX))) {
            command.chop(1);
        }
    }
    const QList<QStringView> words = Words(command);

    QByteArray body;
    // Only the identifier's low byte is sent: 300 goes out as 0x2C.
    body.append(static_cast<char>(*identifier & 0xFF));
    // An empty command or an unknown first word fails the whole conversion.
    const int verb = words.isEmpty() ? 0 : CodeOf(Verbs(), words[0]);
    if (verb == 0) {
        Fail("Unknown command, cant transform to binary");
    }
    AppendBigEndian(body, static_cast<quint32>(verb), 2);
    qsizetype firstValue = 1;
    // When the second word is not a parameter name, 0 0 is written and that word becomes the first
    // value. For example, "7:SET 5" gives verb 2, parameter 0 and byte value 5.
    const int parameter = words.size() > 1 ? CodeOf(ParameterNames(), words[1]) : 0;
    AppendBigEndian(body, static_cast<quint32>(parameter), 2);
    if (parameter != 0) {
        firstValue = 2;
    }
    for (qsizetype i = firstValue; i < words.size(); ++i) {
        AppendValue(body, words[i]);
    }
    return body;
}

QByteArray Escaped(const QByteArray& body) {
    QByteArray out;
    // Allows for a quarter of the bytes being escaped plus STX and ETX; the array still grows if
    // more escapes are needed.
    out.reserve(body.size() + body.size() / 4 + 2);
    out.append(STX);
    for (const char b : body) {
        const EscapePair* pair = nullptr;
        // Plain bytes in the table are distinct, so at most one pair matches.
        for (const EscapePair& candidate : EscapeTable) {
            if (candidate.Plain == b) {
                pair = &candidate;
            }
        }
        if (pair) {
            out.append(Escape).append(pair->Code);
        } else {
            out.append(b);
        }
    }
    out.append(ETX);
    return out;
}

QByteArray Unescaped(QByteArrayView data) {
    QByteArray out;
    // Output never exceeds MaxMessageSize, so reserving more than that is never needed.
    out.reserve(std::min(data.size(), MaxMessageSize));
    for (qsizetype i = 0; i < data.size(); ++i) {
        char b = data[i];
        if (b == Escape) {
            // A message ending in a lone escape byte has no code to read.
            if (i + 1 == data.size()) {
                Fail("Unfinished escape sequence");
            }
            const char code = data[++i];
            const EscapePair* pair = nullptr;
            for (const EscapePair& candidate : EscapeTable) {
                if (candidate.Code == code) {
                    pair = &candidate;
                }
            }
            if (!pair) {
                Fail("Invalid escape sequence");
            }
            b = pair->Plain;
        }
        // Checked before appending, so exactly 2048 bytes are accepted and a 2049th fails.
        if (out.size() == MaxMessageSize) {
            Fail("Binary message longer than 2048 bytes");
        }
        out.append(b);
    }
    return out;
}

// Reads values from a head message; a value cut off by the message's end fails the message.
class ValueReader {
public:
    // BinaryToText starts at 2, past the identifier and status bytes.
    ValueReader(const QByteArray& message, qsizetype start)
        : FReader(message, start) {}

    bool AtEnd() const { return FReader.AtEnd(); }

    quint8 Byte() { return Checked(FReader.Byte()); }

    quint32 BigEndian(int bytes) { return Checked(FReader.BigEndian(bytes)); }

    // Latin-1 maps each byte to one character.
    QString Text() { return QString::fromLatin1(Checked(FReader.ZeroTerminated())); }

private:
    template <typename T>
    T Checked(T value) const {
        // The read has already happened; its value is returned only when the underlying reader
        // reports no Short() afterwards.
        if (FReader.Short()) {
            Fail("Truncated binary value");
        }
        return value;
    }

    TByteReader FReader;
};

QString DecodeValue(ValueReader& reader) {
    // The first byte of each value is its type, and the data that follows depends on it.
    switch (reader.Byte()) {
    case vtText:
        return reader.Text();
    case vtWord:
        return QString::number(reader.BigEndian(2));
    case vtByte:
        return QString::number(reader.Byte());
    case vtKeyword: {
        // Keyword codes from the head are read high byte first, the reverse of what AppendValue
        // writes to the head. Code 0 or anything past the vocabulary's end fails.
        const quint32 code = reader.BigEndian(2);
        if (code == 0 || code > Keywords().size()) {
            Fail("Unknown binary keyword!");
        }
        return QString::fromLatin1(Keywords()[code - 1]);
    }
    case vtSingle:
        // The four bytes are reinterpreted as an IEEE single, then formatted in the transport
        // number format.
        return TransportFloatToStr(static_cast<double>(std::bit_cast<float>(reader.BigEndian(4))));
    // vtLongWord also ends up here, since head messages never carry it.
    default:
        Fail("Unknown binary value type!");
    }
}

}  // namespace

// Each of these accessors returns a span over a static table, so it stays valid for the life of
// the program.
std::span<const char* const> Verbs() {
    return VerbTable;
}

std::span<const char* const> ParameterNames() {
    return ParameterNameTable;
}

std::span<const char* const> Keywords() {
    return KeywordTable;
}

}  // namespace binaryprotocol

// Any Exception raised while encoding is replaced with the fixed prefix plus the text as given, so
// the specific reason is not passed on.
QByteArray TextToBinary(const QString& Text) {
    try {
        return binaryprotocol::Escaped(binaryprotocol::EncodeBody(Text));
    } catch (const Exception&) {
        throw Exception(QStringLiteral("Failed to convert to binary: ") + Text);
    }
}

QString BinaryToText(QByteArrayView Data) {
    using namespace binaryprotocol;
    // Unescaping comes first, so the length checks and value offsets refer to plain bytes.
    const QByteArray message = Unescaped(Data);
    if (message.size() < 2) {
        Fail("Binary message too short");
    }
    // The identifier is printed as an unsigned decimal byte.
    QString text = QString::number(static_cast<quint8>(message[0])) + u':';
    const auto status = static_cast<quint8>(message[1]);
    // Bytes 07 00 give "7:OK", bytes 07 00 03 05 give "7:5", and bytes 07 0C give "7:!#".
    if (status == StatusSuccess && message.size() == 2) {
        text += QStringLiteral("OK");
    }
    for (const StatusText& entry : StatusTable) {
        if (entry.Status == status) {
            text += QString::fromLatin1(entry.Text);
        }
    }
    // Values are decoded until the message ends, and each one is followed by a blank.
    ValueReader reader(message, 2);
    while (!reader.AtEnd()) {
        text += DecodeValue(reader) + u' ';
    }
    return Trim(text);
}
