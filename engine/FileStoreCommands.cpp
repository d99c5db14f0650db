#include "engine/FileStoreCommands.h"

#include "engine/VexoCommand.h"

namespace vexo::filestore {

void ParseReadSectorHeader(TCommandContext& Context) {
    Context.Command.ParamAsInteger(0, false);
}

void ParseClearFile(TCommandContext& Context) {
    Context.Command.ParamAsString(0);
}

void ParseWriteFile(TCommandContext& Context) {
    Context.Command.ParamAsString(0);
}

void ParseWriteSector(TCommandContext& Context) {
    Context.Command.ParamAsString(0);
}

void ParseWriteSectorSegment(TCommandContext& Context) {
    Context.Command.ParamAsInteger(0);
    Context.Command.ParamAsString(1);
}

TPrepareResult Prepare(TCommandContext& Context) {
    // The engine has no file table of the head yet.
    return NotAvailable(Context);
}

}  // namespace vexo::filestore
