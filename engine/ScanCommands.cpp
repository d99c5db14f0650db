#include "engine/ScanCommands.h"

#include <cmath>

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/HeadState.h"
#include "engine/MassControl.h"
#include "engine/ReadingSources.h"
#include "engine/VexoCommands.h"
#include "foundation/ControlChars.h"
#include "foundation/DelphiFormat.h"
#include "foundation/NumberFormats.h"

namespace vexo::scan {

namespace {

// Within this many increments of the changeover the RF range may switch between two points,
// which a read-and-set request cannot do.
constexpr double ChangeoverMargin = 2;

QString MassText(double Mass) {
    // Fifteen significant digits: the sums of many increments print as the mass they stand for.
    return TransportFloatToStr(Mass);
}

// The scan has moved more than half an increment past its stop mass.
bool PastStop(const TASCAN& Scan) {
    if (Scan.Increment > 0) {
        return Scan.CurrentMass + Scan.Increment / 2 > Scan.StopMass + Scan.Increment;
    }
    return Scan.CurrentMass + Scan.Increment / 2 < Scan.StopMass + Scan.Increment;
}

void AppendLine(TCommandContext& Context, TASCAN& Scan) {
    const QString value = Format(Context.Head.ReadingFormat, {ScanPointValue(Context)});
    Scan.Buffer.reserve(Scan.Buffer.size() + value.size() + 16);
    Scan.Buffer += QChar(STX);
    Scan.Buffer += QString::number(Context.Command.ClientID);
    Scan.Buffer += u':';
    Scan.Buffer += value;
    Scan.Buffer += QChar(ETX);
    ++Scan.Lines;
}

void PutBlock(TCommandContext& Context) {
    TVexoCommand* block = Context.Commands.AddCommandBefore(ecScanBlock, &Context.Command);
    block->Socket = Context.Command.Socket;
    block->ClientID = Context.Command.ClientID;
    block->Resolved = true;
    block->State = csFinished;
    block->SendRawData = true;
}

void MeasurePoint(TCommandContext& Context, const TASCAN& Scan) {
    TVexoCommands& queue = Context.Commands;
    const TMassControl& mass = Context.MassControl;
    const bool leak = Scan.Increment == 0;
    const bool nearChangeover =
        std::abs(Scan.CurrentMass - mass.LowMassChangeover) < ChangeoverMargin * std::abs(Scan.Increment);
    // When the head tunes from the mass itself, a read-and-set request (which carries DAC
    // words) would tune every other point differently.
    const bool pointByPoint = Context.Readings.IsAutoSettling() || leak || !Context.Head.UseReadAndSet ||
                              Context.Engine.VirtualMode() || nearChangeover || mass.DacMode == dmInstrument;
    const QString setMass = QStringLiteral("SET MASS ") + MassText(Scan.CurrentMass);
    if (pointByPoint) {
        if (!leak) {
            queue.AddChildCommandBefore(setMass, &Context.Command);
        }
        queue.AddChildCommandBefore(ecReadingStep, &Context.Command);
    } else {
        // The filter is already at this point (the previous request moved it here), so the
        // SET MASS sends nothing; the next request reads here and moves on.
        queue.AddChildCommandBefore(setMass, &Context.Command);
        queue.AddChildCommandBefore(QStringLiteral("READ ADC_SET_MASS ") +
                                        MassText(Scan.CurrentMass + Scan.Increment),
                                    &Context.Command);
    }
}

}  // namespace

void ParseAnalogueScan(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const double start = command.ParamAsDouble(0);
    const double stop = command.ParamAsDouble(1);
    // The increment's sign follows the range: a scan always moves towards its stop mass.
    const double step = std::abs(command.ParamAsDouble(2));
    const int bufferSize = command.ParamAsInteger(3, false);
    TASCAN& scan = Context.Head.ASCAN;
    scan = TASCAN{};
    scan.Time = Now();
    scan.StartMass = start;
    scan.StopMass = stop;
    scan.Increment = start > stop ? -step : step;
    scan.CurrentMass = start;
    scan.BufferSize = bufferSize;

    TVexoCommand* step601 = Context.Commands.AddCommandAfter(ecScanStep, &command);
    step601->Socket = command.Socket;
    step601->ClientID = command.ClientID;
    step601->Resolved = true;
    step601->State = csFinished;
}

TReplyResult ReplyAnalogueScan(TCommandContext& Context, QString& Reply) {
    // A STOP of an earlier scan that has run is forgotten; one still queued ends this scan too.
    Context.Commands.AScanStopped = Context.Commands.StopQueued();
    Context.Readings.TempAutoSettle();
    Reply = QStringLiteral("OK, starting scan");
    return rrDone;
}

TPrepareResult PrepareScanStep(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TASCAN& scan = Context.Head.ASCAN;
    if (Context.Commands.AScanStopped) {
        Context.Readings.Clear();
        command.Finished(QStringLiteral("Finished"));
        return prProceed;
    }
    Context.Head.InLeakScan = scan.Increment == 0;
    bool putInFront = false;
    if (scan.Started && !scan.Finished) {
        // The point measured last time is reported now.
        scan.CurrentMass += scan.Increment;
        scan.Finished = scan.Increment != 0 && PastStop(scan);
        AppendLine(Context, scan);
        if (scan.Lines >= scan.BufferSize || scan.Finished) {
            PutBlock(Context);
            putInFront = true;
        }
    }
    if (!scan.Started) {
        scan.Started = true;
        // Settle at the start mass before the first point.
        TVexoCommands& queue = Context.Commands;
        queue.AddChildCommandBefore(QStringLiteral("SET MASS ") + MassText(scan.StartMass), &command);
        queue.AddChildCommandBefore(QStringLiteral("READ ELECTROMETER"), &command);
        queue.AddChildCommandBefore(QStringLiteral("READ ELECTROMETER"), &command);
        putInFront = true;
    }
    if (!scan.Finished) {
        MeasurePoint(Context, scan);
        putInFront = true;
    }
    if (putInFront) {
        return prRestart;
    }
    command.Finished(QStringLiteral("Finished"));
    return prProceed;
}

TPrepareResult PrepareScanBlock(TCommandContext& Context) {
    TASCAN& scan = Context.Head.ASCAN;
    if (!scan.Buffer.isEmpty()) {
        Context.Engine.SendToClient(scan.Buffer);
    }
    scan.Buffer.clear();
    scan.Lines = 0;
    Context.Command.Finished(QString());
    return prProceed;
}

}  // namespace vexo::scan
