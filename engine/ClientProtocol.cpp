// The client text protocol of TVexoConnection: request intake and the replies, failures and
// progress texts that go back through OnResponse.
//
//   request   identifier ":" text                 (identifier in decimal digits)
//             identifier ":" STX text ETX          (may arrive over several calls)
//             texts joined by FS run one after another; only the last one is answered
//   reply     STX identifier ":" text ETX         a text starting with "!" is a failure
//   progress  STX ">" percent ">" text ETX
#include <QScopeGuard>

#include "engine/vexoInterface.h"
#include "foundation/ControlChars.h"
#include "foundation/DateTime.h"
#include "foundation/DelphiFormat.h"
#include "foundation/NumberText.h"

namespace {

QString Wrapped(const QString& Text) {
    return QChar(STX) + Text + QChar(ETX);
}

}  // namespace

void TVexoConnection::ClientCommand(const QString& Text) {
    QString text = Text;
    if (ReceiveBuffer.isEmpty()) {
        const qsizetype colon = text.indexOf(u':');
        if (colon >= 0) {
            WrappedID = text.left(colon);
            text = text.mid(colon + 1);
        } else {
            WrappedID.clear();
        }
    }
    ReceiveBuffer += text;

    QString command;
    const qsizetype start = ReceiveBuffer.indexOf(QChar(STX));
    if (start >= 0) {
        const qsizetype end = ReceiveBuffer.indexOf(QChar(ETX), start + 1);
        if (end < 0) {
            return;  // the rest of a wrapped request is still to come
        }
        command = ReceiveBuffer.mid(start + 1, end - start - 1);
    } else {
        command = ReceiveBuffer;
    }
    const QString identifier = WrappedID;
    ReceiveBuffer.clear();
    if (identifier.isEmpty() || command.isEmpty()) {
        return;
    }

    // Raises for an identifier that is no number, before anything is queued.
    const int clientID = StrToInt(identifier);

    ProcessingCommand = true;
    const auto done = qScopeGuard([this] {
        Last_Command.clear();
        ProcessingCommand = false;
    });
    Last_Command = command;
    LastClientCommand = command;
    LastClientCommunicationTime.Touch();
    LastCommandID = clientID;
    FCommands.AddCommand(command, clientID, ClientHandle());
    ProcessNextCommand();
}

void TVexoConnection::SendReply(TClientHandle Client, int ClientID, const QString& Text) {
    Q_UNUSED(Client);
    if (Text.isEmpty()) {
        return;
    }
    LastReplyTime.Touch();
    SendToClient(Wrapped(Format(QStringLiteral("%d:%s"), {ClientID, Text})));
}

void TVexoConnection::SendError(TClientHandle Client, int ClientID, const QString& Text) {
    SendReply(Client, ClientID, u'!' + Text);
}

void TVexoConnection::SendProgressFeedback(const QString& Text) {
    const TVexoCommand* top = TopCommand();
    if (!top || top->Progress == 0 || LastReplyTime.ElapsedMs() <= 1000) {
        return;
    }
    SendToClient(Wrapped(Format(QStringLiteral(">%d>%s"), {top->Progress, Text})));
}

void TVexoConnection::SendToClient(const QString& Text) {
    LastClientCommunicationTime.Touch();
    if (OnResponse) {
        OnResponse(Text);
    }
    LogDetail(Text, lcClientReply);
}
