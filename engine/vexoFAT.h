// The engine's mirror of the head's file table (unit vexoFAT). The engine clears it on every
// disconnect; reading and writing the head's files are the rows of FileStoreCommands.cpp.
#pragma once

enum TFATState { fsUnknown, fsLoaded, fsError };

class TFat {
public:
    TFATState State = fsUnknown;

    // Forgets the table: it is read again from the head when next needed.
    void Clear() { State = fsUnknown; }
};
