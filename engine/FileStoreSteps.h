// What the file store's steps share: the table of the queue, the request bytes of a memory
// block, the failure that travels up to the command a step works for, and the steps of each
// side (FileStoreCommands.cpp reads, FileStoreWrites.cpp writes and deletes).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "engine/CommandSlots.h"
#include "engine/CommandTable.h"

class TFat;

namespace vexo::filestore {

TFat& Fat(TCommandContext& Context);

// Request bytes of 0xB2 / 0xB3: the byte address (two bytes, high first), the count, and for
// a write the bytes.
QByteArray MemoryBlock(int Address, int Count, const QByteArray& Data = {});

// True when the command that queued this step (or one above it) has failed.
bool WorkFailed(const TCommandContext& Context);
// Finishes the command without a reply text (a step that is done, or one queued for a
// command that has failed, which then does nothing).
TPrepareResult FinishQuietly(TCommandContext& Context);
// Fails the command with the parse-error reply for `Message`; the commands it works for
// take the same text, so the client hears what went wrong rather than "failed".
void SetFailure(TCommandContext& Context, const QString& Message);
TPrepareResult Fail(TCommandContext& Context, const QString& Message);
// As Fail, for a plain failure text (no "Error: ... failed" around it).
TPrepareResult FailWith(TCommandContext& Context, const QString& Text);

// Puts the texts in front of the command, working for it, in order; the command comes back
// to the top with Stage advanced.
TPrepareResult RunTextsFirst(TCommandContext& Context, const QStringList& Texts);
// Queues a step or a text directly behind the command, working for the same command.
TVexoCommand* QueueNext(TCommandContext& Context, int Code, int Sector);
// `After`: behind that command instead (one queued by the step itself).
TVexoCommand* QueueNext(TCommandContext& Context, const QString& Text, TVexoCommand* After = nullptr);

// The texts that write a sector: the header of the sector (empty: the first free one) is
// read, then the data written into it.
QStringList SectorWriteTexts(int Sector, const QByteArray& Data);
// The texts that write the table back into its own sectors.
QStringList TableWriteTexts(const TFat& Fat);

// The steps, by side.
TPrepareResult PrepareClearFile(TCommandContext& Context);
TPrepareResult PrepareWriteFile(TCommandContext& Context);
TPrepareResult PrepareWriteSector(TCommandContext& Context);
TReplyResult ReplyWalkDeletedChain(TCommandContext& Context, QString& ReplyText);
TReplyResult ReplyWriteSectorSegment(TCommandContext& Context, QString& ReplyText);

}  // namespace vexo::filestore
