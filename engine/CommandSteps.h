// Small pieces the command tables share: reading reply bytes, the log lines only
// engine-generated commands write, and running commands first or next.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "engine/CommandTable.h"
#include "foundation/ByteReader.h"

namespace vexo {

// The text before the first zero byte.
QByteArray UpToZero(const QByteArray& Data);

// Upper-case hexadecimal digits of the first `Count` bytes (missing bytes as zeros).
QString HexDigits(const QByteArray& Data, int Count);

// A log line for a command the engine made itself; the client's own commands are not logged.
void LogForEngine(TCommandContext& Context, const QString& Text);

// Puts the texts in front of the command as its children, in order, and asks the dispatcher
// to start again from the top; the command comes back to the top with Stage advanced.
TPrepareResult RunFirst(TCommandContext& Context, const QStringList& Texts);

// The parameter bytes of the request: one byte each.
QByteArray Bytes(std::initializer_list<int> Values);
// A word, high byte first.
QByteArray Word(int Value);

}  // namespace vexo
