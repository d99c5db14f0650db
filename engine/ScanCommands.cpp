#include "engine/ScanCommands.h"

#include <cmath>

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/vexoInterface.h"

namespace vexo::scan {

void ParseAnalogueScan(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const double start = command.ParamAsDouble(0);
    const double stop = command.ParamAsDouble(1);
    double increment = command.ParamAsDouble(2);
    const int bufferSize = command.ParamAsInteger(3, false);
    if (start > stop) {
        increment = -std::abs(increment);
    }
    TASCAN& scan = Context.Engine.Commands().ASCAN;
    scan = TASCAN{};
    scan.Time = Now();
    scan.StartMass = start;
    scan.StopMass = stop;
    scan.Increment = increment;
    scan.CurrentMass = start;
    scan.BufferSize = bufferSize;

    TVexoCommand* step = Context.Engine.Commands().AddCommandAfter(ecScanStep, &command);
    step->Socket = command.Socket;
    step->ClientID = command.ClientID;
    step->Resolved = true;
    step->State = csFinished;
}

TReplyResult ReplyAnalogueScan(TCommandContext& Context, QString& Reply) {
    Context.Engine.Commands().AScanStopped = false;
    Context.Engine.Readings().TempAutoSettle();
    Reply = QStringLiteral("OK, starting scan");
    return rrDone;
}

TPrepareResult PrepareScanStep(TCommandContext& Context) {
    return NotAvailable(Context);
}

TPrepareResult PrepareScanBlock(TCommandContext& Context) {
    return NotAvailable(Context);
}

TPrepareResult PrepareRFTest(TCommandContext& Context) {
    // Without the test the emission guard stays shut: the test counts as failed.
    Context.Engine.Head.RFTestStatus = rstsFailed;
    Context.Engine.Head.RFTestTime = Now();
    return NotAvailable(Context);
}

TPrepareResult PrepareFilMonitorAdc(TCommandContext& Context) {
    return NotAvailable(Context);
}

}  // namespace vexo::scan
