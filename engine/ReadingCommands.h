// The reading commands: READ ELECTROMETER and its variants, the raw conversions they are made
// of (opcode 0x01 ReadADC, and 0x4B ReadSetDacs that reads and moves on in one request), and
// the reading step of the analogue scan. A reading command that finds no readings puts a raw
// read in front of itself as its child; once enough readings are in, it replies with the
// result and clears the readings, so that PreviousFinal holds it.
#pragma once

#include "engine/CommandTable.h"

namespace vexo::readings {

// READ ELECTROMETER [mass] [AUTOCENTER], ELECTROMETER_VOLTAGE [mass], ELECTROMETER_RAW [mass].
void ParseReading(TCommandContext& Context);
TPrepareResult PrepareReading(TCommandContext& Context);

// Raw conversion (opcode 0x01): the reply's three bytes become a reading.
TPrepareResult PrepareRawRead(TCommandContext& Context);
TReplyResult ReplyRawRead(TCommandContext& Context, QString& Reply);

// READ ADC_SET_DACS words: one conversion at the present tuning, then the new DAC words.
void ParseAdcSetDacs(TCommandContext& Context);
TReplyResult ReplyAdcRead(TCommandContext& Context, QString& Reply);

// READ ADC_SET_MASS mass.
void ParseAdcSetMass(TCommandContext& Context);

// The reading step of the scan (604): the result is kept, nothing is replied.
TPrepareResult PrepareReadingStep(TCommandContext& Context);

// The raw value of a reply: b0 b1 b2 high byte first; false with fewer than three bytes.
bool RawReading(const QByteArray& Data, double& Value);

}  // namespace vexo::readings
