// What the command rows keep in a command's scratch slots (intParam, intParam2, Tag), by
// name: each row family reads and writes the slots only through these, so a reader sees here
// which meaning a slot has for which command. Stage, the count of a row's preparation passes,
// keeps its own name.
#pragma once

#include "engine/VexoCommand.h"

namespace vexo {

// ---- File store ----

// The sector a sector step reads or a chain walk is at, and the segment of it a step reads.
inline int& SectorOf(TVexoCommand& Command) {
    return Command.intParam;
}
inline int& SegmentOf(TVexoCommand& Command) {
    return Command.intParam2;
}
// CLEAR FILE: 1 when the deleted file's sectors go in right behind sector 0, 0 when in
// front of the free chain.
inline int& BehindSectorZero(TVexoCommand& Command) {
    return Command.intParam;
}
// SET SECTOR: marked when the data goes on from the sector written before it.
inline int& ChainContinued(TVexoCommand& Command) {
    return Command.intParam2;
}

// ---- Readings ----

// A reading: 1 once its read loop has been queued, so conversions left then are its own.
inline int& ReadLoopQueued(TVexoCommand& Command) {
    return Command.Tag;
}
// A reading: how often in a row its result jumped from the previous one and was read again.
inline int& JumpRepeats(TVexoCommand& Command) {
    return Command.intParam2;
}
inline int JumpRepeats(const TVexoCommand& Command) {
    return Command.intParam2;
}
// A raw read: 1 once the first pass of its loop has set it up.
inline int& LoopSetUp(TVexoCommand& Command) {
    return Command.intParam;
}
// A raw read or a read-and-set: replies in a row that carried no conversion.
inline int& EmptyReplies(TVexoCommand& Command) {
    return Command.intParam2;
}

// ---- SET rows ----

// SET HT: 1 for ON, 0 for OFF.
inline int& HighTensionOn(TVexoCommand& Command) {
    return Command.intParam;
}
// SET EMISSION: the filament and the emission limit asked for (0 0: off).
inline int& EmissionFilament(TVexoCommand& Command) {
    return Command.intParam;
}
inline int& EmissionLimit(TVexoCommand& Command) {
    return Command.intParam2;
}
// SET GAIN: the amplifier gain (a TAmpGain) being set.
inline int& GainSet(TVexoCommand& Command) {
    return Command.intParam;
}
// SET RF_GAIN: the code sent, 0x01 for low and 0x00 for high.
inline int& RFGainCode(TVexoCommand& Command) {
    return Command.intParam;
}
// SET DAC: the word written.
inline int& DacWord(TVexoCommand& Command) {
    return Command.intParam;
}

}  // namespace vexo
