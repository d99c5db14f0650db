// The reading commands and the raw conversions they are made of.
//
//   0x01 raw read    one conversion per request, repeated until the readings have settled
//                    and hold enough conversions for the averaging; flushing reads
//                    (NoProcessing) only clear the converter's pipeline and keep nothing
//   500  READ ELECTROMETER [mass] [AUTOCENTER]   the result in the client's units
//   701  READ ELECTROMETER_VOLTAGE [mass]        the converter's input voltage
//   702  READ ELECTROMETER_RAW [mass]            the raw result
//   604  the scan's reading step                 the result stays in PreviousFinal
//   0x4B READ ADC_SET_DACS words, READ ADC_SET_MASS mass
//                    one conversion at the present tuning, then the new DAC words
//
// A reading command that finds no conversions puts a raw read in front of itself as its child;
// once they are in it replies and clears the readings, which leaves the result in
// PreviousFinal. Conversions it finds before its own loop has run were left by one that failed
// and are dropped without becoming a result. A result that jumps by more than 1048576 counts
// from the previous one is measured again against the midpoint of the two.
#pragma once

#include "engine/CommandTable.h"

class TElectrometerReadings;
class TNoiseFloors;
struct THeadState;

namespace vexo::readings {

// A result this far (in counts) from the previous one is measured again.
inline constexpr double JumpThreshold = 1048576;
// Re-measurements of one result at most: a signal that keeps jumping is reported as it is.
inline constexpr int MaxJumpRepeats = 10;
// Replies without a conversion in a row before a raw read or a read-and-set request gives up.
inline constexpr int MaxEmptyReplies = 10;

// READ ELECTROMETER, ELECTROMETER_VOLTAGE, ELECTROMETER_RAW and the reading step.
void ParseReading(TCommandContext& Context);
TPrepareResult PrepareReading(TCommandContext& Context);

// The raw read (opcode 0x01).
TPrepareResult PrepareRawRead(TCommandContext& Context);
TReplyResult ReplyRawRead(TCommandContext& Context, QString& Reply);

// READ ADC_SET_DACS and READ ADC_SET_MASS (opcode 0x4B).
void ParseAdcSetDacs(TCommandContext& Context);
void ParseAdcSetMass(TCommandContext& Context);
TReplyResult ReplyAdcSetDacs(TCommandContext& Context, QString& Reply);
TReplyResult ReplyAdcSetMass(TCommandContext& Context, QString& Reply);

// A raw conversion into the readings: inverted without the SEM (the Faraday cup's amplifier
// runs the other way), checked against the noise floor (which masks low Faraday readings at
// masses up to 10 amu, LastMass being the mass the filter is at), added; LastRawRead follows it.
void AcceptRawReading(THeadState& Head, TElectrometerReadings& Readings, TNoiseFloors& Floors,
                      double LastMass, double Value);

}  // namespace vexo::readings
