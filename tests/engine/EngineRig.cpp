/*
 * Builds a TVexoConnection around a scripted TTestHead in place of a real link, and records what
 * the engine emits: client responses, log lines and the lengths of the plain waits it asks for. A
 * test constructs the rig, usually calls ConnectQuietly, then drives the engine with Send or Ask
 * and waits with WaitForReplies or WaitIdle. The reading helpers then sort the recorded responses
 * into replies and progress texts (progress starts with '>'), and pull error texts out of the log.
 * All the waits pump the event loop for up to 5 s.
 */
#include "tests/engine/EngineRig.h"

#include "engine/ElectrometerReadings.h"
#include "tests/support/EventLoop.h"

namespace enginetest {

using namespace std::chrono_literals;

// Strips a leading STX (0x02) and a trailing ETX (0x03), each only if present, so "\x02" "3:OK"
// "\x03" becomes "3:OK" and text without the frame bytes comes back unchanged.
QString Unwrapped(const QString& Response) {
    QString text = Response;
    if (text.startsWith(QChar(0x02))) {
        text.remove(0, 1);
    }
    if (text.endsWith(QChar(0x03))) {
        text.chop(1);
    }
    return text;
}

// Drops the spaces before decoding, so "01 00 60" gives the three bytes 0x01, 0x00, 0x60.
QByteArray Hex(const char* Text) {
    return QByteArray::fromHex(QByteArray(Text).replace(' ', ""));
}

// Head is created here and handed to the engine's unique_ptr on the next line, so afterwards the
// rig holds only a non-owning pointer that lives as long as Engine.
TEngineRig::TEngineRig()
    : Head(new TTestHead) {
    Engine = std::make_unique<TVexoConnection>(nullptr, std::unique_ptr<TEngineLink>(Head));
    Engine->OnResponse = [this](const QString& response) { Responses.append(response); };
    Engine->EngineLog().Sink = [this](const QString& line, int) { LogLines.append(line); };
    // The engine's plain waits are noted, not slept.
    Engine->PlainSleep = [this](int milliseconds) { Sleeps.append(milliseconds); };
    Engine->UseRFTest = false;
    // A mid-scale conversion for every raw read the engine makes on its own.
    Head->SetReply(0x01, Hex("80 00 00"));
}

// Engine is declared before Responses, LogLines and Sleeps, so it would otherwise be destroyed
// after them. Resetting it first means any callback during its teardown still appends to live
// lists.
TEngineRig::~TEngineRig() {
    Engine.reset();
}

void TEngineRig::ConnectQuietly(int Protocol) {
    Engine->ConnectInstrument(false);
    Engine->Head.Protocol = Protocol;
    // As after the start-up commands: the converter reads the electrometer.
    Engine->Readings().ADCInput = 0;
}

void TEngineRig::Send(int ClientID, const QString& Text) {
    Engine->ClientCommand(QStringLiteral("%1:%2").arg(ClientID).arg(Text));
}

// Counts the replies first and returns the one at that index: with 3 replies before, it waits for
// a fourth and returns Replies()[3], or an empty string if none comes within 5 s.
QString TEngineRig::Ask(int ClientID, const QString& Text) {
    const auto before = Replies().size();
    Send(ClientID, Text);
    if (!WaitForReplies(static_cast<int>(before) + 1)) {
        return {};
    }
    return Replies().at(before);
}

bool TEngineRig::WaitForReplies(int Count) {
    return testsupport::WaitUntil([&] { return Replies().size() >= Count; }, 5s);
}

bool TEngineRig::WaitIdle() {
    // Idle means no command is outstanding and the queue is empty; both must hold, because one
    // command can be in flight while the queue is already empty.
    return testsupport::WaitUntil([&] { return !Engine->InCommand && Engine->Commands().Count() == 0; }, 5s);
}

QStringList TEngineRig::Replies() const {
    // Responses are unwrapped before the '>' test, because the engine sends them framed in
    // STX/ETX.
    QStringList replies;
    for (const QString& response : Responses) {
        const QString text = Unwrapped(response);
        if (!text.startsWith(u'>')) {
            replies.append(text);
        }
    }
    return replies;
}

QStringList TEngineRig::Progress() const {
    QStringList progress;
    for (const QString& response : Responses) {
        const QString text = Unwrapped(response);
        if (text.startsWith(u'>')) {
            progress.append(text);
        }
    }
    return progress;
}

// Log lines keep their "hh:mm:ss " stamp, so the prefix is found with indexOf rather than
// startsWith. "23:59:58 ###ERRROR### bad" yields "bad".
QStringList TEngineRig::Errors() const {
    static const QString prefix = QStringLiteral("###ERRROR### ");
    QStringList errors;
    for (const QString& line : LogLines) {
        const qsizetype at = line.indexOf(prefix);
        if (at >= 0) {
            errors.append(line.mid(at + prefix.size()));
        }
    }
    return errors;
}

// Plain substring search over whole stamped lines, so a text also matches inside a longer message
// or the time stamp.
bool TEngineRig::LogContains(const QString& Text) const {
    for (const QString& line : LogLines) {
        if (line.contains(Text)) {
            return true;
        }
    }
    return false;
}

}  // namespace enginetest
