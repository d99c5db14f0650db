// Command texts, as a user may type them: encoding either gives one well-formed message or
// raises the system's error naming the text.
#include <cstdint>
#include <cstdlib>

#include "foundation/Exceptions.h"
#include "fuzz/FuzzOptions.h"
#include "link/BinaryProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QByteArray message = TextToBinary(text);
        // STX, at least identifier and two codes, ETX; no framing byte inside.
        if (message.size() < 7 || message.front() != '\x02' || message.back() != '\x03') {
            std::abort();
        }
        const QByteArrayView body = QByteArrayView(message).sliced(1, message.size() - 2);
        if (body.contains('\x02') || body.contains('\x03') || body.endsWith('\x1B')) {
            std::abort();
        }
    } catch (const Exception& e) {
        if (!e.Message().startsWith(QStringLiteral("Failed to convert to binary: "))) {
            std::abort();
        }
    }
    return 0;
}
