/*
 * Small helpers the command rows share for reading reply bytes, building request bytes, logging
 * and queueing child commands.
 */
#include "engine/CommandSteps.h"

#include "engine/EngineLog.h"
#include "engine/VexoCommands.h"

namespace vexo {

QByteArray UpToZero(const QByteArray& Data) {
    const qsizetype zero = Data.indexOf('\0');
    return zero < 0 ? Data : Data.left(zero);
}

QString HexDigits(const QByteArray& Data, int Count) {
    QByteArray bytes = Data.left(Count);
    // Pads with zero bytes so a short reply still gives 2 * Count digits.
    bytes.append(QByteArray(Count - bytes.size(), '\0'));
    return QString::fromLatin1(bytes.toHex().toUpper());
}

void LogForEngine(TCommandContext& Context, const QString& Text) {
    if (!Context.Command.Socket) {
        Context.Log.Log(Text);
    }
}

TPrepareResult RunFirst(TCommandContext& Context, const QStringList& Texts) {
    for (const QString& text : Texts) {
        Context.Commands.AddChildCommandBefore(text, &Context.Command);
    }
    // Stage is advanced here, so the next pass over this command sees that its children are
    // already queued.
    ++Context.Command.Stage;
    return prRestart;
}

QByteArray Bytes(std::initializer_list<int> Values) {
    QByteArray bytes;
    for (const int value : Values) {
        bytes.append(static_cast<char>(value & 0xFF));
    }
    return bytes;
}

QByteArray Word(int Value) {
    // Example: 0x1234 gives the bytes 0x12 then 0x34; bits above the low 16 are dropped.
    return Bytes({(Value >> 8) & 0xFF, Value & 0xFF});
}

}  // namespace vexo
