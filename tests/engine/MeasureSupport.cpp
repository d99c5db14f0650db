/*
 * Helpers shared by the measurement tests: reply texts are split into reply lines, a 24-bit
 * conversion code is packed into reply bytes, and a rig is connected with no settling and
 * averaging 1.
 */
#include "tests/engine/MeasureSupport.h"

#include "engine/ElectrometerReadings.h"

namespace enginetest {

QStringList ReplyLines(const QStringList& Responses) {
    QStringList lines;
    for (const QString& response : Responses) {
        for (const QString& piece : response.split(QChar(0x03), Qt::SkipEmptyParts)) {
            const QString text = piece.startsWith(QChar(0x02)) ? piece.mid(1) : piece;
            if (!text.startsWith(u'>')) {
                lines.append(text);
            }
        }
    }
    return lines;
}

QByteArray Conversion(quint32 Code) {
    QByteArray bytes(3, '\0');
    // Bits above 24 are dropped, high byte first; 0x7FFF00 gives the bytes 7F FF 00.
    bytes[0] = static_cast<char>((Code >> 16) & 0xFF);
    bytes[1] = static_cast<char>((Code >> 8) & 0xFF);
    bytes[2] = static_cast<char>(Code & 0xFF);
    return bytes;
}

void MakeQuiet(TEngineRig& Rig) {
    Rig.ConnectQuietly(8);
    Rig.Engine->Readings().TempAutoSettleCount = 0;
    Rig.Engine->Readings().SetAveraging(1);
}

}  // namespace enginetest
