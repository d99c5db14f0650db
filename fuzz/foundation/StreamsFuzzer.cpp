// Binary files are read with the stream primitives: any byte sequence, read as any sequence of
// values, must give values or the EOF error, never a crash or an allocation beyond the input.
#include <cstdint>
#include <cstdlib>

#include <QBuffer>

#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/StringUtils.h"
#include "fuzz/FuzzOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Each value is introduced by a byte choosing the reader and whether it checks for EOF.
    char op = 0;
    while (buffer.getChar(&op)) {
        const bool checkEof = (op & 0x10) != 0;
        try {
            switch (op & 0x07) {
            case 0:
                StreamReadInteger(buffer, checkEof);
                break;
            case 1:
                StreamReadWord(buffer, checkEof);
                break;
            case 2:
                StreamReadBool(buffer, checkEof);
                break;
            case 3:
                if (StreamReadString(buffer, checkEof).size() > qsizetype(size)) {
                    std::abort();
                }
                break;
            case 4:
                if (StreamReadUtf8(buffer, checkEof).size() > qsizetype(size)) {
                    std::abort();
                }
                break;
            case 5:
                StreamReadLine8(buffer);
                break;
            case 6:
                StreamReadLine16(buffer);
                break;
            default:
                break;
            }
        } catch (const Exception&) {
        }
    }
    const QByteArray decoded = Base64Decode(QString::fromLatin1(bytes));
    if (decoded.size() > qsizetype(size) / 4 * 3) {
        std::abort();
    }
    return 0;
}
