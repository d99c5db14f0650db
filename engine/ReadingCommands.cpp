#include "engine/ReadingCommands.h"

#include <cmath>
#include <limits>

#include "engine/AutoCentering.h"
#include "engine/CommandCodes.h"
#include "engine/CommandSlots.h"
#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/HeadState.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "engine/ReadingSources.h"
#include "engine/ReadingUnits.h"
#include "engine/VexoCommands.h"
#include "foundation/DelphiFormat.h"

namespace vexo::readings {

namespace {

// Conversions the head makes right after the SEM voltage changed still carry the old gain.
constexpr int FlushingReads = 5;
// Faraday-cup readings at masses up to this one may be raised to the noise floor.
constexpr double LowMassForMasking = 10;

// The command is done; its reply text is kept so that a repeated command can run again.
void Answer(TVexoCommand& Command, const QString& Reply) {
    Command.SetResponse(Reply);
    Command.State = csFinished;
}

TVexoCommand* ParentInQueue(const TVexoCommands& Queue, const TVexoCommand& Command) {
    return Command.Parent && Queue.IndexOf(Command.Parent) >= 0 ? Command.Parent : nullptr;
}

void InsertReadLoop(TCommandContext& Context) {
    TVexoCommand* read = Context.Commands.AddChildCommandBefore(opReadADC, &Context.Command);
    read->AutoCenter = Context.Command.AutoCenter;
}

// After a completed reading of a search: the next mass to try is read right after this one,
// or the search has its answer and the reading command behind replies with it.
void ContinueCentring(TCommandContext& Context) {
    TElectrometerReadings& readings = Context.Readings;
    TAutoCentering& centre = Context.AutoCentering;
    const std::optional<double> next =
        centre.Next(Context.MassControl.LastMass, readings.Final(readings.Averaging()));
    if (!next) {
        return;
    }
    TVexoCommand* parent = ParentInQueue(Context.Commands, Context.Command);
    if (parent == nullptr) {
        // The reading the search serves is gone (failed, or dropped by a STOP): the search ends
        // with it, and no other mass is tuned for it.
        centre.Enabled = false;
        return;
    }
    TVexoCommand* read = Context.Commands.AddCommandAfter(opReadADC, &Context.Command);
    read->AutoCenter = true;
    read->Parent = parent;
    TVexoCommand* set =
        Context.Commands.AddCommandAfter(Format(QStringLiteral("set mass %0.2f"), {*next}), &Context.Command);
    set->Parent = parent;
    readings.Clear();
}

QString CentredReply(TCommandContext& Context, double Result) {
    TAutoCentering& centre = Context.AutoCentering;
    centre.Enabled = false;
    if (Context.Head.CachedAutoCenter) {
        centre.BestIntensity = Result;
    } else if (centre.BestIntensity == std::numeric_limits<double>::lowest()) {
        // No search ran (the readings were already there): the reading is where the filter is.
        centre.BestMass = Context.MassControl.LastMass;
        centre.BestIntensity = Result;
    } else {
        Context.AutoCenteredMasses.SetLocation(centre.BestMass, centre.Mass);
    }
    return Format(Context.Head.ReadingFormat + QStringLiteral(" %0.2f"),
                  {ToUnits(Context, centre.BestIntensity), centre.BestMass});
}

QString ReadingReply(TCommandContext& Context, double Result) {
    const TVexoCommand& Command = Context.Command;
    const QString& format = Context.Head.ReadingFormat;
    switch (Command.CommandType) {
    case ecReadElectrometerVoltage:
        // The converter spans -10..+10 V.
        return Format(QStringLiteral("%0.8e"), {10 - (Result / FullScale * 20 - 10)});
    case ecReadElectrometerRaw:
        return Format(format, {Result});
    case ecReadingStep:
        return {};
    default:
        return Command.AutoCenter ? CentredReply(Context, Result)
                                  : Format(format, {ToUnits(Context, Result)});
    }
}

bool JumpsFromPrevious(const TCommandContext& Context, double Result) {
    const TVexoCommand& Command = Context.Command;
    const TElectrometerReadings& readings = Context.Readings;
    // A search compares readings at different masses: a peak's slope is no disturbance.
    const bool searched = Command.AutoCenter && !Context.Head.CachedAutoCenter;
    return readings.ADCInput == 0 && readings.PreviousFinal != 0 && !searched &&
           std::abs(Result - readings.PreviousFinal) > JumpThreshold && JumpRepeats(Command) < MaxJumpRepeats;
}

// A conversion of the top command's reply joins the readings.
void Accept(TCommandContext& Context, double Value) {
    AcceptRawReading(Context.Head, Context.Readings, Context.NoiseFloors, Context.MassControl.LastMass,
                     Value);
}

}  // namespace

void AcceptRawReading(THeadState& Head, TElectrometerReadings& Readings, TNoiseFloors& Floors,
                      double LastMass, double Value) {
    double value = Head.SemActive ? Value : FullScale - Value;
    if (const TNoiseFloorData* floor = Floors.CurrentFloor;
        floor && floor->MinNoise > 0 && Readings.ADCInput == 0) {
        if (LastMass > LowMassForMasking) {
            // Far below the floor (by more than its spread): the zero level has moved.
            if (floor->MinNoise - (floor->MaxNoise - floor->MinNoise) > value) {
                Floors.ForgetCurrentFloor();
            }
        } else if (!Head.SemActive && Head.MaskLowFaraday && value < floor->MinNoise) {
            value = floor->MinNoise;
        }
    }
    Readings.Add(value);
    Head.PrevRawRead = Head.LastRawRead;
    Head.LastRawRead = value;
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
    TElectrometerReadings& readings = Context.Readings;
    if (command.Stage == 0 && command.ParamCount > 0) {
        return RunFirst(Context, {QStringLiteral("SET MASS ") + command.OriginalParams});
    }
    if (ReadLoopQueued(command) == 0 && readings.Count > 0) {
        // Conversions this command has not asked for: a reading loop that failed left them,
        // perhaps at another mass.
        readings.Discard();
    }
    if (readings.Count == 0) {
        if (ReadLoopQueued(command) == 0 && command.AutoCenter) {
            // A search a failed reading left behind is not continued.
            Context.AutoCentering.Enabled = false;
        }
        ReadLoopQueued(command) = 1;
        InsertReadLoop(Context);
        return prRestart;
    }
    const double result = readings.Final(readings.Averaging());
    if (JumpsFromPrevious(Context, result)) {
        ++JumpRepeats(command);
        const double previous = readings.PreviousFinal;
        readings.Clear();
        readings.PreviousFinal = (result + previous) / 2;
        InsertReadLoop(Context);
        return prRestart;
    }
    const QString reply = ReadingReply(Context, result);
    JumpRepeats(command) = 0;
    ReadLoopQueued(command) = 0;
    readings.Clear();
    Answer(command, reply);
    return prProceed;
}

TPrepareResult PrepareRawRead(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TElectrometerReadings& readings = Context.Readings;
    if (LoopSetUp(command) != 0) {
        return prProceed;  // a repeat of the loop: the first pass has set it up
    }
    // A flushing read only empties the converter, whichever input it is on. Were it to select
    // the input itself, the switch would queue flushing reads of its own, and a head that
    // refuses the switch would have them queue switches and flushes without end.
    if (readings.ADCInput < 0 && command.Stage == 0 && !command.NoProcessing) {
        return RunFirst(Context, {QStringLiteral("SET ADC_INPUT 0")});
    }
    if (Context.Head.SEMChanged && !command.NoProcessing) {
        Context.Head.SEMChanged = false;
        readings.TempAutoSettle();
        TVexoCommand* flush = Context.Commands.AddChildCommandBefore(opReadADC, &command);
        flush->RepeatCount = FlushingReads;
        flush->NoProcessing = true;
        flush->AutoRange = false;
        return prRestart;
    }
    if (command.AutoCenter && !Context.AutoCentering.Enabled && !Context.Head.CachedAutoCenter) {
        Context.AutoCentering.Start(Context.MassControl.LastMass);
    }
    // Set once per loop, so that a STOP arriving meanwhile (which sets it) ends the loop.
    readings.IgnoreAveraging = command.NoProcessing;
    LoopSetUp(command) = 1;
    return prProceed;
}

TReplyResult ReplyRawRead(TCommandContext& Context, QString& Reply) {
    TVexoCommand& command = Context.Command;
    TElectrometerReadings& readings = Context.Readings;
    Reply.clear();
    const std::optional<double> value = RawReadingValue(Context);
    if (command.NoProcessing) {
        // A flushing read: what the converter still held from before the change goes nowhere.
        return rrDone;
    }
    if (!value) {
        if (++EmptyReplies(command) >= MaxEmptyReplies) {
            command.SetResponse(QString());
            return rrFail;
        }
        ++command.RepeatCount;
        return rrDone;
    }
    EmptyReplies(command) = 0;
    Accept(Context, *value);
    if (!readings.EnoughReadings()) {
        ++command.RepeatCount;
    } else if (command.AutoCenter && Context.AutoCentering.Enabled) {
        // Only the search's own reads move it on; the range switch's reading, a scan's or any
        // other read in between leaves it alone.
        ContinueCentring(Context);
    }
    return rrDone;
}

void ParseAdcSetDacs(TCommandContext& Context) {
    TMassControl::ParseDacWords(Context);
}

void ParseAdcSetMass(TCommandContext& Context) {
    Context.Command.Mass = Context.Command.ParamAsDouble(0);
    Context.Command.AutoRange = Context.Commands.AutoRange;
}

namespace {

// The reply of a read-and-set request: one conversion at the old tuning, a result of its own
// left in PreviousFinal, whose text `Taken` makes. A reply without one is no reading, and the
// same request goes out again (no text), a bounded number of times in a row (a head that took
// the new words all the same reads there the second time).
template <typename TTaken>
TReplyResult ReplySingleReading(TCommandContext& Context, QString& Reply, TTaken Taken) {
    TVexoCommand& command = Context.Command;
    const std::optional<double> value = RawReadingValue(Context);
    if (!value) {
        if (++EmptyReplies(command) >= MaxEmptyReplies) {
            command.SetResponse(QString());
            return rrFail;
        }
        ++command.RepeatCount;
        Reply.clear();
        return rrDone;
    }
    EmptyReplies(command) = 0;
    TElectrometerReadings& readings = Context.Readings;
    Accept(Context, *value);
    const double result = readings.Last();
    readings.Clear();
    readings.PreviousFinal = result;
    Reply = Taken(result);
    return rrDone;
}

}  // namespace

TReplyResult ReplyAdcSetDacs(TCommandContext& Context, QString& Reply) {
    return ReplySingleReading(Context, Reply, [&Context](double result) {
        Context.MassControl.DacWordsSet();
        return Format(Context.Head.ReadingFormat, {result});
    });
}

TReplyResult ReplyAdcSetMass(TCommandContext& Context, QString& Reply) {
    return ReplySingleReading(Context, Reply, [&Context](double result) {
        Context.MassControl.LastMass = Context.Command.Mass;
        return Format(Context.Head.ReadingFormat, {ToUnits(Context, result)});
    });
}

}  // namespace vexo::readings
