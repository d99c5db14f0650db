// The analogue scan: ASCAN start stop increment [buffer size] walks the mass range, measures
// each point and streams the readings to the client in blocks; with increment 0 it is the leak
// scan of one mass over time, which only STOP ends.
//
//   600  ASCAN         the scan state; answered "OK, starting scan"
//   601  scan step     each time it reaches the top: reports the point just measured, sends a
//                      block when the buffer is full, and puts the next point's measurement in
//                      front of itself; answered "Finished" when the range is done
//   603  scan block    the buffered lines, sent to the client as they stand
//
// A point is measured with SET MASS and the reading step (604), or, while nothing needs
// settling, with one read-and-set request (READ ADC_SET_MASS) that reads the present point and
// tunes to the next.
#pragma once

#include "engine/CommandTable.h"

namespace vexo::scan {

void ParseAnalogueScan(TCommandContext& Context);
TReplyResult ReplyAnalogueScan(TCommandContext& Context, QString& Reply);
TPrepareResult PrepareScanStep(TCommandContext& Context);
TPrepareResult PrepareScanBlock(TCommandContext& Context);

}  // namespace vexo::scan
