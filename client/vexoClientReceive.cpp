// The reply receiver and parser: the text that comes back is collected, split into frames,
// matched to the command in flight by its wire identifier, and handed to the completion step.
#include "client/vexoClientReceive.h"

#include <QTimer>

#include "client/vexoClientGuards.h"
#include "client/vexoClientInstrument.h"
#include "foundation/ControlChars.h"
#include "foundation/DateTime.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberText.h"
#include "foundation/StringUtils.h"
#include "foundation/UiHooks.h"
#include "link/BinaryProtocol.h"

namespace {

// A piece received while another is still being parsed is handled this much later, on the main
// thread's event loop.
constexpr int ReprocessDelayMilliseconds = 10;

QString MessageOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Exception*>(&e))
        return error->Message();
    return QString::fromUtf8(e.what());
}

}  // namespace

TReplyReceiver::TReplyReceiver(TInstrument& Hub)
    : FHub(Hub)
    , FTimerContext(std::make_unique<QObject>()) {}

TReplyReceiver::~TReplyReceiver() = default;

void TReplyReceiver::Reset() {
    FReceivedBuffer.clear();
    FProcessingResponse = false;
}

void TReplyReceiver::DataReceived(const QByteArray& NewData) {
    FLastResponseTime = FHub.Clock();
    QByteArray piece = NewData;
    TInstrumentValues& values = FHub.Values();
    if (values.PrimaryClient() == pcUnknown) {
        // The USB head answers its first message with status 13 (escaped ETX) or 12 before it
        // knows us; either shows that it speaks the binary value protocol.
        static const QByteArray restartNotice("\x02\x00\x0D\x1B\x1D", 5);
        static const QByteArray binaryStatus("\x02\x00\x0C", 3);
        if (piece.startsWith(restartNotice)) {
            piece = QByteArray("\x02\x00\x00\x03", 4);
            values.SetBinaryProtocol(true);
        } else if (piece.startsWith(binaryStatus)) {
            values.SetBinaryProtocol(true);
        }
    }
    if (!values.BinaryProtocol())
        FHub.Log(u'<' + QString::fromLatin1(piece));
    FReceivedBuffer.append(piece);
    if (FProcessingResponse || FInClientRead)
        return;
    try {
        const client::TRaisedFlag reading(FInClientRead);
        if (values.PrimaryClient() == pcNo && FReceivedBuffer.startsWith('#')) {
            // The head tells us we hold it again.
            FHub.SetLastReceivedResponse(QString::fromLatin1(FReceivedBuffer.mid(1)));
            values.SetPrimaryClient(pcYes);
            FHub.Dispatch().ClearBusy();
            values.SetInstrumentStatusOK(false);
            FReceivedBuffer.clear();
            FHub.InternalConnector()->SendCommand(QStringLiteral("SET CLIENT_TYPE TAMBERLY"), 30);
            FHub.InternalConnector()->GetInstrumentStatus(true);
        } else {
            ProcessReceivedBuffer();
        }
    } catch (const std::exception& e) {
        const QString message = MessageOf(e);
        FHub.Log(QStringLiteral("*** Exception: ") + message);
        RecoverFromDamagedData(message);
        throw;
    }
    FHub.NextCommand();
}

void TReplyReceiver::ScheduleProcessReceivedBuffer() {
    if (FReprocessScheduled)
        return;
    FReprocessScheduled = true;
    QTimer::singleShot(ReprocessDelayMilliseconds, FTimerContext.get(), [this] {
        FReprocessScheduled = false;
        if (FReceivedBuffer.isEmpty())
            return;
        // Called from the event loop: an error here must end here.
        try {
            ProcessReceivedBuffer();
        } catch (const std::exception& e) {
            const QString message = MessageOf(e);
            FHub.Log(QStringLiteral("*** Exception: ") + message);
            RecoverFromDamagedData(message);
        }
    });
}

void TReplyReceiver::ProcessReceivedBuffer() {
    if (FProcessingResponse) {
        ScheduleProcessReceivedBuffer();
        return;
    }
    FProcessingResponse = true;
    const QByteArray data = std::exchange(FReceivedBuffer, QByteArray());
    ParseReceived(data);
    FProcessingResponse = false;
    if (FReceivedBuffer.contains(ETX))
        ScheduleProcessReceivedBuffer();
    if (!FHub.LastResponse().isEmpty())
        FHub.SetLastReceivedResponse(FHub.LastResponse());
    FHub.NextCommand();
}

void TReplyReceiver::RecoverFromDamagedData(const QString& message) {
    FProcessingResponse = false;
    FInClientRead = false;
    if (FHub.CurrentCommand() == nullptr || FHub.CurrentCommand()->Finished)
        return;
    // The reply this command waited for was in the damaged text; it cannot come any more.
    FHub.SetLastResponse(message);
    FHub.SetCurrentError(message);
    FHub.CurrentCommand()->SetResponse(u'!' + message);
    FHub.FailCurrentCommand();
}

void TReplyReceiver::ParseReceived(const QByteArray& data) {
    if (FHub.CurrentCommand() == nullptr || FHub.CurrentCommand()->Finished)
        return;  // nobody waits for it
    TInstrumentValues& values = FHub.Values();
    qsizetype start = 0;
    qsizetype etx = data.indexOf(ETX, start);
    while (etx >= 0) {
        if (FHub.WaitShown())
            FHub.Dispatch().CloseTimeoutWait();
        if (FHub.CurrentCommand() == nullptr) {
            start = data.size();  // a callback dropped the command: the rest is nobody's
            break;
        }
        QByteArray frame = data.mid(start, etx - start);
        qsizetype skip = 0;
        while (skip < frame.size() && (frame[skip] == '\r' || frame[skip] == '\n'))
            ++skip;
        frame.remove(0, skip);
        const qsizetype stx = frame.indexOf(STX);
        const QByteArray prefix = stx < 0 ? frame : frame.left(stx);
        const QByteArray body = stx < 0 ? QByteArray() : frame.mid(stx + 1);
        if (!prefix.isEmpty()) {
            const QString shownPrefix =
                values.BinaryProtocol() ? BytesToHex(prefix) : QString::fromLatin1(prefix);
            const QString shownPrevious = values.BinaryProtocol()
                                              ? BytesToHex(values.LastResponse().toLatin1())
                                              : values.LastResponse();
            values.SetLastResponse(
                Format(QStringLiteral("Unexpected data received: \r\r%s\r\rin front of \r\r%s"),
                       {shownPrefix, shownPrevious}));
            FHub.CurrentCommand()->SetResponse(values.LastResponse());
            FHub.FailCurrentCommand();
            start = data.size();
            break;
        }
        values.SetLastResponse(values.BinaryProtocol() ? BinaryToText(body) : QString::fromLatin1(body));
        start = etx + 1;
        FHub.CurrentCommand()->SetResponse(values.LastResponse());
        if (values.LastResponse().startsWith(u'>')) {
            ShowProgress(values.LastResponse());
        } else {
            QString reply = values.LastResponse();
            const QString identifier = GetTokenChar(reply, u':');
            FLastReceivedCommandID = StrToInt(identifier);
            values.SetLastResponse(reply);
            // Identifier 0 is a real one: every hundredth command goes out as 0, and the engine
            // labels each reply with its command's identifier. Only a USB head, which answers
            // with 0 before it knows us (its restart notice, another client holding it),
            // speaks for the command in flight with it.
            const bool forCurrent = FLastReceivedCommandID == FHub.LastCommandID() ||
                                    (values.BinaryProtocol() && FLastReceivedCommandID == 0);
            if (!forCurrent) {
                // A reply to a command that was dropped before its answer came.
                FHub.Log(QStringLiteral("<IGNORED: ") + reply);
            } else {
                FHub.SetLastResponseOK(!reply.isEmpty() && !reply.startsWith(u'!'));
                if (reply == QStringLiteral("<no data>")) {
                    reply.clear();
                    values.SetLastResponse(reply);
                }
                FHub.CurrentCommand()->SetResponse(reply);
                FHub.CurrentCommand()->OK = FHub.LastResponseOK();
                FHub.CurrentCommand()->Finished = true;
                if (!FHub.LastResponseOK()) {
                    reply.remove(0, 1);
                    values.SetLastResponse(reply);
                    FHub.SetCurrentError(reply);
                    if (reply.startsWith(u'#')) {
                        reply.remove(0, 1);
                        values.SetLastResponse(reply);
                        values.SetPrimaryClient(pcNo);
                        values.ReadPrimaryClientDetails(reply);
                    }
                }
                FHub.Dispatch().CommandCompleted(true);
            }
        }
        etx = data.indexOf(ETX, start);
        // While frames remain, their callbacks must not dispatch anything.
        FProcessingResponse = data.size() - start > 1;
    }
    if (start < data.size())
        FReceivedBuffer.prepend(data.mid(start));
}

void TReplyReceiver::ShowProgress(const QString& body) {
    QString text = body.mid(1);
    int digits = 0;
    while (digits < text.size() && text[digits].isDigit())
        ++digits;
    const int position = StrToIntDef(text.left(digits), 0);
    GetTokenChar(text, u'>');
    for (int i = 0; i < FHub.SeizeList().Count(); ++i) {
        const TCustomVEXOConnector* connector = FHub.SeizeList().Items(i);
        if (connector->ModalWaitForm != 0)
            UiHooks().SetWaitProgress(connector->ModalWaitForm, text, position);
    }
}
