// The head file store's commands: reading the file table, files, directories and sectors,
// writing and deleting files, and the internal steps they are made of. The head is reached
// only through 0xB2 ReadMemBlock (address (2), count (1) -> count bytes) and 0xB3
// WriteMemBlock (address (2), count (1), bytes); the layout of what they move is vexoFAT.h.
//
//   READ FAT            257 (the header) -> 258 (READ FILE of the table, parsed); a client's
//                       READ FAT runs them as steps and is answered once the table is in
//   READ FILE [name]    300: 304, then 301 per sector (303 per segment)
//   READ DIR / DETAILED_DIR [path]    259 / 260, from the table in memory
//   READ SECTOR_HEADER [sector]       302: segment 0 of the sector (default: first free)
//   CLEAR FILE name     305: 256, then 306 along the file's chain, the last pointer rewritten
//   SET FILE name text  800: CLEAR FILE, READ SECTOR_HEADER + SET SECTOR, the table written back
//   SET SECTOR data     801: the loaded sector, pointer and data (Base64) -> SET SECTOR_SEGMENT
//   SET SECTOR_SEGMENT address data   802: one 0xB3 write, the rest after it
//
// A step works for the command that queued it (its Parent); when that one has failed, the
// steps still queued for it do nothing, so a failed write never writes on with stale state.
#pragma once

#include "engine/CommandTable.h"

namespace vexo::filestore {

// Parse steps: parameters, request bytes, and the checks that end a command as a parse error.
void ParseReadFat(TCommandContext& Context);
void ParseReadFile(TCommandContext& Context);
void ParseReadSectorHeader(TCommandContext& Context);
void ParseReadSegment(TCommandContext& Context);
void ParseWalkDeletedChain(TCommandContext& Context);
void ParseClearFile(TCommandContext& Context);
void ParseWriteFile(TCommandContext& Context);
void ParseWriteSector(TCommandContext& Context);
void ParseWriteSectorSegment(TCommandContext& Context);

// Every command and internal step of the store (codes 256 to 306 and 800 to 802).
TPrepareResult Prepare(TCommandContext& Context);
// The head's answer to a store request (257, 302, 303, 306, 802).
TReplyResult Reply(TCommandContext& Context, QString& ReplyText);

}  // namespace vexo::filestore
