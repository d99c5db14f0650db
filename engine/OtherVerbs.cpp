// The verbs besides READ and SET:
//
//   ASCAN start stop increment [buffer]  analogue scan; answered "OK, starting scan", then the
//                                        scan's lines and "Finished"
//   STOP                                 acts as it is queued: the scan and a reading's averaging
//                                        stop, every queued command but the running one goes,
//                                        and that one will not be answered; then "OK"
//   CLEAR FILE name                      deletes a head file
//   CLEAR [anything]                     forgets the noise floors
//   RESET                                restarts the head, then the engine drops the link
//   DISCONNECT                           drops the link without the emission question
//   PROMPT text                          shows the text to the operator
//   LOG text                             writes the text to the engine log
#include "engine/AutoCentering.h"
#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/EngineLog.h"
#include "engine/FileStoreCommands.h"
#include "engine/NoiseFloors.h"
#include "engine/ScanCommands.h"
#include "engine/VexoCommands.h"
#include "foundation/UiHooks.h"

namespace vexo {

namespace {

void ParseStop(TCommandContext& Context) {
    TVexoCommands& queue = Context.Commands;
    queue.AScanStopped = true;
    Context.Readings.IgnoreAveraging = true;
    // A running auto-centring search is part of the reading being ended: it tunes no further
    // mass, and no later read can take it up.
    Context.AutoCentering.Enabled = false;
    for (int i = queue.Count() - 1; i >= 1; --i) {
        if (queue.Items(i) != &Context.Command) {
            queue.Delete(i);
        }
    }
    if (TVexoCommand* running = queue.Next(); running && running != &Context.Command) {
        running->Socket = nullptr;
        // Its parent went with the rest; the next command may be given the same address.
        running->Parent = nullptr;
    }
}

TReplyResult ReplyStop(TCommandContext& Context, QString& Reply) {
    Context.Commands.AScanStopped = false;
    Context.Readings.Clear();
    Reply = QStringLiteral("OK");
    return rrDone;
}

void ParseReset(TCommandContext& Context) {
    Context.Command.Timeout = 30;
    Context.Command.Retries = 1;
}

// The dispatcher marks the user reset as the request goes out: a RESET that never reaches the
// head (no link, a failed hand-over) restarts nothing.
TPrepareResult PrepareReset(TCommandContext& Context) {
    Context.Log.Log(QStringLiteral("Reset by user request"));
    return prProceed;
}

TReplyResult ReplyOK(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Context);
    Reply = QStringLiteral("OK");
    return rrDone;
}

TPrepareResult PrepareDisconnect(TCommandContext& Context) {
    const bool disconnected = Context.Engine.DisconnectInstrument(false);
    Context.Command.Finished(disconnected ? QStringLiteral("OK") : QStringLiteral("failed"));
    return prProceed;
}

TPrepareResult PreparePrompt(TCommandContext& Context) {
    UiHooks().Prompt(Context.Command.OriginalParams);
    return prProceed;
}

TPrepareResult PrepareLog(TCommandContext& Context) {
    Context.Log.Log(Context.Command.OriginalParams);
    return prProceed;
}

constexpr TCommandRow Rows[] = {
    {cfVerb, "ASCAN", ecAnalogueScan, -1, scan::ParseAnalogueScan, nullptr, scan::ReplyAnalogueScan},
    {cfVerb, "STOP", ecStop, -1, ParseStop, nullptr, ReplyStop},
    {cfVerb, "CLEAR FILE", ecClearFile, -1, filestore::ParseClearFile, filestore::Prepare},
    {cfVerb, "CLEAR", ecClearFloors, -1, nullptr, nullptr, TNoiseFloors::ReplyClearFloors},
    {cfVerb, "RESET", opReset, -1, ParseReset, PrepareReset, ReplyOK},
    {cfVerb, "DISCONNECT", ecDisconnect, -1, nullptr, PrepareDisconnect},
    {cfVerb, "PROMPT", ecPrompt, -1, nullptr, PreparePrompt},
    {cfVerb, "LOG", ecLog, -1, nullptr, PrepareLog},
};

}  // namespace

std::span<const TCommandRow> OtherVerbRows() {
    return Rows;
}

}  // namespace vexo
