#include "engine/ReadingCommands.h"

#include "engine/CommandCodes.h"
#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "engine/vexoInterface.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"

namespace vexo::readings {

namespace {

constexpr double FullScale = 16777215.0;

// Without the SEM the electrometer's output runs the other way.
double Oriented(TVexoConnection& Engine, double Value) {
    return Engine.Head.SemActive ? Value : FullScale - Value;
}

}  // namespace

bool RawReading(const QByteArray& Data, double& Value) {
    if (Data.size() < 3) {
        return false;
    }
    Value = ByteAt(Data, 0) * 65536.0 + ByteAt(Data, 1) * 256.0 + ByteAt(Data, 2);
    return true;
}

void ParseReading(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    for (const QString& parameter : command.slParams) {
        if (parameter.compare(QLatin1String("AUTOCENTER"), Qt::CaseInsensitive) == 0) {
            command.AutoCenter = true;
        }
    }
}

TPrepareResult PrepareReading(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TElectrometerReadings& readings = Context.Engine.Readings();
    if (command.Stage == 0 && command.ParamCount > 0) {
        return RunFirst(Context, {QStringLiteral("SET MASS ") + command.OriginalParams});
    }
    if (readings.Count == 0) {
        TVexoCommand* read = Context.Engine.Commands().AddChildCommandBefore(opReadADC, &command);
        read->AutoCenter = command.AutoCenter;
        return prRestart;
    }
    const double value = readings.Final(readings.Averaging());
    const QString& format = Context.Engine.Head.ReadingFormat;
    QString reply;
    switch (command.CommandType) {
    case ecReadElectrometerVoltage:
        reply = Format(QStringLiteral("%0.8e"), {10 - (value / FullScale * 20 - 10)});
        break;
    case ecReadingStep:
        break;
    default:
        reply = Format(format, {value});
        break;
    }
    readings.Clear();
    command.Finished(reply);
    return prProceed;
}

TPrepareResult PrepareReadingStep(TCommandContext& Context) {
    return PrepareReading(Context);
}

TPrepareResult PrepareRawRead(TCommandContext& Context) {
    TElectrometerReadings& readings = Context.Engine.Readings();
    if (readings.ADCInput < 0 && Context.Command.Stage == 0) {
        return RunFirst(Context, {QStringLiteral("SET ADC_INPUT 0")});
    }
    readings.IgnoreAveraging = Context.Command.NoProcessing;
    return prProceed;
}

TReplyResult ReplyRawRead(TCommandContext& Context, QString& Reply) {
    double value = 0;
    if (!RawReading(Context.Command.AnsiResponse(), value)) {
        Context.Command.SetResponse(QString());
        return rrFail;
    }
    TElectrometerReadings& readings = Context.Engine.Readings();
    readings.Add(Oriented(Context.Engine, value));
    if (!readings.EnoughReadings()) {
        ++Context.Command.RepeatCount;
    }
    Reply.clear();
    return rrDone;
}

void ParseAdcSetDacs(TCommandContext& Context) {
    TMassControl::ParseDacWords(Context);
}

TReplyResult ReplyAdcRead(TCommandContext& Context, QString& Reply) {
    double value = 0;
    if (!RawReading(Context.Command.AnsiResponse(), value)) {
        Context.Command.SetResponse(QString());
        return rrFail;
    }
    Reply = Format(Context.Engine.Head.ReadingFormat, {Oriented(Context.Engine, value)});
    return rrDone;
}

void ParseAdcSetMass(TCommandContext& Context) {
    Context.Command.ParamAsDouble(0);
    Context.Command.AutoRange = Context.Engine.Commands().AutoRange;
}

}  // namespace vexo::readings
