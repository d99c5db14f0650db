// The head file store's commands: reading the file table, files, directories and sectors,
// writing and deleting files, and the internal steps they are made of. The head is reached
// only through 0xB2 ReadMemBlock and 0xB3 WriteMemBlock.
#pragma once

#include "engine/CommandTable.h"

namespace vexo::filestore {

// READ FILE [name], READ DIR [path], READ DETAILED_DIR [path], READ SECTOR_HEADER [sector],
// READ FAT, CLEAR FILE name, SET FILE name contents, SET SECTOR data, SET SECTOR_SEGMENT
// address data.
void ParseReadSectorHeader(TCommandContext& Context);
void ParseClearFile(TCommandContext& Context);
void ParseWriteFile(TCommandContext& Context);
void ParseWriteSector(TCommandContext& Context);
void ParseWriteSectorSegment(TCommandContext& Context);

// Every command and internal step of the store (codes 256 to 306 and 800 to 802).
TPrepareResult Prepare(TCommandContext& Context);

}  // namespace vexo::filestore
