// The shape of the engine's command tables. Every command the engine knows is one row: its
// family and name (how the text finds it), its code and opcode, and up to three steps:
//   Parse    when the text is resolved: parameters, request bytes, time-out, follow-up
//            commands queued at once; raises `Exception` with the system's parse error;
//   Prepare  each time the command reaches the top of the queue, before anything is sent:
//            may finish it, fail it, or put other commands in front of it and restart;
//   Reply    when the head has answered (or the command finished without it): the reply
//            text and the after-reply effects on the engine.
// A step left out does nothing: a row without Reply answers "OK" when the command is a SET
// (SimpleReply) and with the response text otherwise.
//
// A step sees its command and the parts of the engine rows work on (TCommandContext): the
// head state, the queue, the log, the configuration, the collaborators, and through
// TEngineActions the few things only the engine itself does (is the head connected, is it the
// virtual instrument, drop the link, raw text to the client). The engine holds the parts once
// and hands them to every step with the command; a row never sees the engine itself.
//
// The families have their own tables (ReadCommands.cpp, SetCommands.cpp, OtherVerbs.cpp,
// EngineSteps.cpp); rows whose work belongs to a collaborator (readings, floors, mass control,
// file store, scans) call into that collaborator's class.
#pragma once

#include <span>

#include <QString>

class TAutoCenteredMasses;
class TAutoCentering;
class TElectrometerReadings;
class TEngineLog;
class TGainAlignment;
class TMassControl;
class TNoiseFloors;
class TVexoCommand;
class TVexoCommands;
class TVirtualInstrument;
struct THeadState;
struct TInstrumentConfig;

enum TCommandFamily {
    cfRead,  // READ <name>
    cfSet,   // SET <name> and WRITE <name>
    cfVerb,  // a verb of its own (STOP, RESET, ...); "CLEAR FILE" and "CLEAR" are two rows
    cfStep,  // engine steps, queued by their code only
};

// What a row may ask of the engine itself, beyond the parts it works on.
class TEngineActions {
public:
    virtual bool InstrumentConnected() const = 0;
    // No head: the virtual instrument answers every command.
    virtual bool VirtualMode() const = 0;
    // The RF test guards switching the emission on (the application's choice).
    virtual bool UseRFTest() const = 0;
    // Closes the link without the emission question when CheckEmission is not set; true when
    // the head is no longer connected.
    virtual bool DisconnectInstrument(bool CheckEmission) = 0;
    // Text to the client as it stands (a block of scan lines).
    virtual void SendToClient(const QString& Text) = 0;

protected:
    ~TEngineActions() = default;
};

// The parts of the engine every row works on. The engine holds one set for its whole life.
struct TEngineParts {
    THeadState& Head;
    TVexoCommands& Commands;
    TEngineLog& Log;
    TInstrumentConfig& Config;
    TElectrometerReadings& Readings;
    TNoiseFloors& NoiseFloors;
    TMassControl& MassControl;
    // The corrections every electrometer result goes through (SET GAIN_ALIGNMENT).
    TGainAlignment& GainAlignment;
    // The running peak search of a reading with AUTOCENTER, and the centres found.
    TAutoCentering& AutoCentering;
    TAutoCenteredMasses& AutoCenteredMasses;
    TVirtualInstrument& Virtual;
    TEngineActions& Engine;
};

// What a step works on: the engine's parts and the command.
struct TCommandContext : TEngineParts {
    TVexoCommand& Command;
};

enum TPrepareResult {
    prProceed,  // go on: send the request, or process the reply when already finished
    prRestart,  // commands were put in front: dispatch from the top again
    prFail,     // fail the command now with its response as the failure text
};

enum TReplyResult {
    rrDone,  // the reply text is set
    rrFail,  // the reply shows the command failed; the response is the failure text
};

using TParseStep = void (*)(TCommandContext& Context);
using TPrepareStep = TPrepareResult (*)(TCommandContext& Context);
using TReplyStep = TReplyResult (*)(TCommandContext& Context, QString& Reply);

struct TCommandRow {
    TCommandFamily Family;
    const char* Name;  // upper case; empty for engine steps
    int Code;
    int Opcode = -1;  // the opcode sent when it differs from the code; -1: the code (below 256) or none
    TParseStep Parse = nullptr;
    TPrepareStep Prepare = nullptr;
    TReplyStep Reply = nullptr;
};

namespace vexo {

// The row a text names, or nullptr.
const TCommandRow* FindCommandRow(TCommandFamily Family, const QString& Name);
// The row that handles a code, or nullptr.
const TCommandRow* CommandRowForCode(int Code);
// Every row of every table, for checks over the whole vocabulary.
std::span<const TCommandRow* const> AllCommandRows();

// The tables.
std::span<const TCommandRow> ReadCommandRows();
std::span<const TCommandRow> SetCommandRows();
std::span<const TCommandRow> OtherVerbRows();
std::span<const TCommandRow> EngineStepRows();

// The answer of a command whose work is not available in this engine: "!Error: unknown
// command", as for a text the engine does not know.
TPrepareResult NotAvailable(TCommandContext& Context);

// The reply text of a command the engine does not understand.
QString UnknownCommandReply();

}  // namespace vexo
