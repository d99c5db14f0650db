/*
 * Formats Qt text and bytes for GoogleTest failure messages, each inside double quotes.
 */
#include "tests/support/QtPrinters.h"

#include <array>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray& bytes, std::ostream* out) {
    static constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                    '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    *out << '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A quote or backslash gets a backslash first; byte 0xE9, neither printable nor ASCII,
        // becomes \xE9 from its high and low nibbles.
        if (byte == '"' || byte == '\\')
            *out << '\\' << c;
        else if (byte >= 0x20 && byte < 0x7F)
            *out << c;
        else
            *out << "\\x" << digits[byte >> 4] << digits[byte & 0x0F];
    }
    *out << '"';
}
