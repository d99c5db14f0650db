// Helpers of the measurement tests: an engine rig whose readings start settled, the reply
// lines a block of scan readings carries, and reply bytes for a raw conversion.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "tests/engine/EngineRig.h"

namespace enginetest {

// Every "id:text" a list of OnResponse texts carries, blocks split into their lines, progress
// texts left out.
QStringList ReplyLines(const QStringList& Responses);

// The three reply bytes of a raw conversion, high byte first.
QByteArray Conversion(quint32 Code);

// Connected quietly (protocol 8), electrometer input, nothing to settle, averaging 1: every
// reading takes exactly as many conversions as the averaging says.
void MakeQuiet(TEngineRig& Rig);

}  // namespace enginetest
