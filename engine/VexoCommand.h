// One queued engine command: the client's text (or an engine step given by its code), what
// parsing made of it, the head request it sends and the reply it got. The parameter accessors
// raise the system's exact parse errors; how a text is parsed is CommandParser.cpp.
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

class TVexoCommands;
class TTurboGainDecimation;

enum TVexoCommandState { csPending, csProcessing, csTimeout, csFailed, csParseError, csFinished };

// The client a command must be answered to; nullptr for engine-generated commands.
using TClientHandle = const void*;

class TVexoCommand {
public:
    TVexoCommand();
    ~TVexoCommand();
    TVexoCommand(const TVexoCommand&) = delete;
    TVexoCommand& operator=(const TVexoCommand&) = delete;

    // Fields, in the system's declaration order.
    std::unique_ptr<TTurboGainDecimation> TGD;  // only for SET TGD
    int Encounter = 0;
    int CommandType = -1;      // head opcode (< 256), engine step (>= 256), -1 unresolved, -2 finished
    int VexoCommandType = -1;  // opcode actually sent, -1: nothing to send
    QStringList slParams;
    QString FullCommand;
    QString Command;           // verb, upper case
    QString SecondaryCommand;  // READ/SET/CLEAR parameter name, upper case
    QString Error;
    QString ProgressInfo;
    QString OriginalParams;
    QByteArray BareSendPacket;  // channel, 0x00, opcode, parameter bytes
    // Parameter bytes while the command is prepared; the request as sent once resolved.
    QByteArray SendPacket;
    TClientHandle Socket = nullptr;
    TVexoCommandState State = csPending;
    bool AutoCenter = false;
    bool AutoRange = false;
    bool SendRawData = false;
    bool SendPacketResolved = false;
    bool SimpleReply = false;
    bool Resolved = false;
    bool ForceLog = false;
    bool IgnoreError = false;
    int PostDelay = 0;  // ms
    int Timeout = 5;    // s
    int Channel = 1;
    int Attempt = 0;
    int Retries = 0;
    int RetryDelay = 0;  // ms
    TVexoCommands* Commands = nullptr;
    TVexoCommand* Parent = nullptr;  // not owned; may have left the queue
    int RepeatCount = 1;
    int ParamCount = 0;
    int intParam = 0;
    int intParam2 = 0;
    bool ForceShutdown = false;
    bool NoProcessing = false;
    bool BenchmarkStart = false;
    bool BenchmarkEnd = false;
    bool SilentFail = false;
    bool InBatch = false;
    bool BatchEnd = false;
    int ClientID = 0;
    int Tag = 0;
    int Stage = 0;
    int Progress = 0;
    double Mass = 0;
    bool SendFeedbackToClient = false;

    const QString& Response() const { return FResponse; }
    void SetResponse(const QString& Value);
    const QByteArray& AnsiResponse() const { return FAnsiResponse; }
    void SetAnsiResponse(const QByteArray& Value);

    // Parses the text once (CommandParser.cpp). Errors do not escape: they finish the
    // command with the parse-error reply and state csParseError.
    void Resolve();
    // Builds the request payload and frames it (once).
    void ResolveSendPacket();
    // Replaces opcode and parameter bytes of a command already resolved (preparation that
    // computes the request late) and frames it again.
    void SetRequest(int Opcode, const QByteArray& Params);
    // Done without the head: the text is the reply.
    void Finished(const QString& Text);

    // The request payload as hexadecimal bytes, for the log.
    QString SendPacketAsHex() const;

    // Parameter accessors (index from 0). A required parameter that is missing raises
    // "Incorrect number of parameters"; an optional one gives 0 or an empty text.
    QString ParamAsString(int Index, bool Required = true) const;
    // "$" prefix: hexadecimal; "%" suffix: the number before it; else a number with "." or ","
    // as decimal separator, rounded half to even.
    int ParamAsInteger(int Index, bool Required = true) const;
    quint8 ParamAsAnsiCharInt(int Index, bool Required = true) const;
    quint16 ParamAsWord(int Index, bool Required = true) const;
    double ParamAsDouble(int Index, bool Required = true) const;
    bool ParamIsPercentage(int Index) const;
    // The number before "%" as that share of Maximum, rounded half to even.
    int ParamAsPercentage(int Index, double Maximum, bool Required = true) const;

    // The queue's display text: the command text, or code "/" opcode name for an engine step,
    // with the attempt count once sent.
    QString DisplayText() const;

private:
    bool HasParam(int Index, bool Required) const;

    QByteArray FAnsiResponse;
    QString FResponse;
};

namespace vexo {

// The system's text for a number that does not read as one.
QString NotANumberMessage(const QString& Text);
// A number as the accessors read it: "." or "," as decimal separator, finite; raises
// NotANumberMessage otherwise.
double ReadParameterNumber(const QString& Text);
// Half to even, raising NotANumberMessage(Text) when the value does not fit an integer.
int RoundParameter(double Value, const QString& Text);

}  // namespace vexo
