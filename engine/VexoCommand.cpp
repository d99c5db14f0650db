/*
 * Implements the queued command's request building, reply storage and parameter reading.
 * ResolveSendPacket turns the opcode and parameter bytes into the payload and frames it with
 * hdlc::EncodeFrame unless the owning list turns framing off; SetRequest clears the resolved flag
 * and runs it again for a request computed late. The parameter accessors share HasParam for the
 * count check and the vexo helpers for reading numbers, so a malformed number gives the same
 * not-a-number message whichever accessor read it. The reply is held both as text and as Latin-1
 * bytes, and each setter keeps the other form in step.
 */
#include "engine/VexoCommand.h"

#include <cmath>
#include <limits>

#include "engine/TurboGainDecimation.h"
#include "engine/VexoCommands.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberText.h"
#include "foundation/StringUtils.h"
#include "link/hdlc.h"

namespace vexo {

QString NotANumberMessage(const QString& Text) {
    return QStringLiteral("Parameter value \"%1\" is not a valid number!").arg(Text);
}

double ReadParameterNumber(const QString& Text) {
    QString normalised = Text;
    // Commas become dots, so "1,5" and "1.5" both read as 1.5 under the transport format.
    normalised.replace(u',', u'.');
    double value = 0;
    // The number readers also take "NAN" and "INF"; a parameter never means either.
    if (!TryStrToFloat(normalised, value, TransportFormat()) || !std::isfinite(value)) {
        throw Exception(NotANumberMessage(Text));
    }
    return value;
}

int RoundParameter(double Value, const QString& Text) {
    const double rounded = std::nearbyint(Value);  // the default rounding mode: half to even
    // Written as a negated range test so an infinite product, as a percentage of a huge Maximum
    // can give, also fails; any value outside int is reported as not a number instead of being
    // cast.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max())) {
        throw Exception(NotANumberMessage(Text));
    }
    return static_cast<int>(rounded);
}

}  // namespace vexo

TVexoCommand::TVexoCommand() = default;
TVexoCommand::~TVexoCommand() = default;

void TVexoCommand::SetResponse(const QString& Value) {
    FResponse = Value;
    FAnsiResponse = Value.toLatin1();
}

void TVexoCommand::SetAnsiResponse(const QByteArray& Value) {
    FAnsiResponse = Value;
    FResponse = QString::fromLatin1(Value);
}

void TVexoCommand::ResolveSendPacket() {
    // SendPacket is overwritten with the framed result below, so a second call would frame the
    // frame again without this guard.
    if (SendPacketResolved) {
        return;
    }
    // With no opcode set and CommandType below 256, CommandType is sent as the opcode; engine step
    // codes of 256 and above never are.
    if (VexoCommandType == -1 && CommandType < 256) {
        VexoCommandType = CommandType;
    }
    QByteArray payload;
    payload.reserve(3 + SendPacket.size());
    // Payload layout: for channel 1, opcode 0x10 and parameter bytes AB it is 01 00 10 AB.
    payload.append(static_cast<char>(Channel & 0xFF));
    payload.append('\0');
    payload.append(static_cast<char>(VexoCommandType & 0xFF));
    payload.append(SendPacket);
    // The unframed payload is kept for SendPacketAsHex.
    BareSendPacket = payload;
    // A command with no owning list is framed.
    const bool framed = Commands == nullptr || Commands->FramedRequests;
    SendPacket = framed ? hdlc::EncodeFrame(payload) : payload;
    SendPacketResolved = true;
}

void TVexoCommand::SetRequest(int Opcode, const QByteArray& Params) {
    VexoCommandType = Opcode;
    SendPacket = Params;
    // Cleared so ResolveSendPacket rebuilds from these raw parameter bytes instead of returning
    // early.
    SendPacketResolved = false;
    ResolveSendPacket();
}

void TVexoCommand::Finished(const QString& Text) {
    State = csFinished;
    // -2 marks a command finished without a head request.
    CommandType = -2;
    SetResponse(Text);
}

QString TVexoCommand::SendPacketAsHex() const {
    return BytesToHex(BareSendPacket);
}

bool TVexoCommand::HasParam(int Index, bool Required) const {
    // Any index outside slParams, negative ones included, counts as missing.
    if (Index >= 0 && Index < slParams.size()) {
        return true;
    }
    if (Required) {
        throw Exception(QStringLiteral("Incorrect number of parameters"));
    }
    return false;
}

QString TVexoCommand::ParamAsString(int Index, bool Required) const {
    return HasParam(Index, Required) ? slParams.at(Index) : QString();
}

int TVexoCommand::ParamAsInteger(int Index, bool Required) const {
    if (!HasParam(Index, Required)) {
        return 0;
    }
    const QString& text = slParams.at(Index);
    // For example "$FFFFFFFF" passes the range test as 4294967295 and comes back as -1 through the
    // unsigned cast.
    if (text.startsWith(u'$')) {
        // Up to 32 bits, wrapping into the signed range as the system's integer reader does.
        qint64 value = 0;
        if (!TryStrToInt64(text, value) || value < 0 || value > 0xFFFFFFFFLL) {
            throw Exception(vexo::NotANumberMessage(text));
        }
        return static_cast<int>(static_cast<quint32>(value));
    }
    // Only the sign is dropped: "50%" gives 50, not a share of anything; ParamAsPercentage does
    // the scaling.
    if (text.endsWith(u'%')) {
        return vexo::RoundParameter(vexo::ReadParameterNumber(text.chopped(1)), text);
    }
    return vexo::RoundParameter(vexo::ReadParameterNumber(text), text);
}

quint8 TVexoCommand::ParamAsAnsiCharInt(int Index, bool Required) const {
    // Only the low byte is kept, with no range error: 300 gives 44 and -1 gives 255.
    return static_cast<quint8>(ParamAsInteger(Index, Required) & 0xFF);
}

quint16 TVexoCommand::ParamAsWord(int Index, bool Required) const {
    const int value = ParamAsInteger(Index, Required);
    // A missing optional parameter gives 0, which passes, so slParams.at is only reached for a
    // present parameter.
    if (value < 0 || value > 65535) {
        throw Exception(
            QStringLiteral("Parameter value \"%1\" is not a valid 2-byte number!").arg(slParams.at(Index)));
    }
    return static_cast<quint16>(value);
}

double TVexoCommand::ParamAsDouble(int Index, bool Required) const {
    if (!HasParam(Index, Required)) {
        return 0;
    }
    const QString& text = slParams.at(Index);
    // A "$" text goes through the integer reader, so hexadecimal works here too and yields a whole
    // number.
    if (text.startsWith(u'$')) {
        return ParamAsInteger(Index, Required);
    }
    return vexo::ReadParameterNumber(text);
}

bool TVexoCommand::ParamIsPercentage(int Index) const {
    return Index >= 0 && Index < slParams.size() && slParams.at(Index).endsWith(u'%');
}

int TVexoCommand::ParamAsPercentage(int Index, double Maximum, bool Required) const {
    if (!HasParam(Index, Required)) {
        return 0;
    }
    const QString& text = slParams.at(Index);
    // The sign is optional, so "50%" and "50" both mean 50 percent; with Maximum 255 that is
    // 127.5, rounded half to even to 128.
    const QString number = text.endsWith(u'%') ? text.chopped(1) : text;
    return vexo::RoundParameter(vexo::ReadParameterNumber(number) * Maximum / 100.0, text);
}

QString TVexoCommand::DisplayText() const {
    QString text = FullCommand;
    // Only an engine step without text gets a generated label: its code, a slash and the opcode
    // name when a head opcode was set, else nothing after the slash.
    if (text.isEmpty() && CommandType >= 256) {
        const QString name = VexoCommandType >= 0 && VexoCommandType < 256
                                 ? hdlc::OpcodeName(static_cast<quint8>(VexoCommandType))
                                 : QString();
        text = QStringLiteral("%1/%2").arg(CommandType).arg(name);
    }
    if (Attempt > 0) {
        text += QStringLiteral(" (attempt: #%1)").arg(Attempt);
    }
    return text;
}
