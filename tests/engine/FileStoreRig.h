// The engine talking to the simulated head over a loopback TCP socket, as the application
// does through a TCP/IP adapter: what the file store's end-to-end tests work with.
#pragma once

#include <chrono>
#include <memory>

#include <QString>
#include <QStringList>

#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/support/EventLoop.h"
#include "tools/headsim/HeadSimulator.h"

namespace filestoretest {

class TFileStoreRig {
public:
    TFileStoreRig() {
        Engine->OnResponse = [this](const QString& response) { Responses.append(response); };
        Engine->EngineLog().Sink = [this](const QString& line, int) { LogLines.append(line); };
        Engine->ResetRecoveryDelay = 0;
    }
    ~TFileStoreRig() { Engine.reset(); }
    TFileStoreRig(const TFileStoreRig&) = delete;
    TFileStoreRig& operator=(const TFileStoreRig&) = delete;

    // Listens, connects without the start-up commands and takes the head's protocol.
    bool Connect() {
        if (!Head.ListenTcp()) {
            return false;
        }
        Engine->Config.ConnectionType = 1;
        Engine->COMInstrument = false;
        Engine->Host = QStringLiteral("127.0.0.1");
        Engine->Port = Head.TcpPort();
        Engine->ConnectInstrument(false);
        Engine->Head.Protocol = Head.State().Protocol;
        return Engine->InstrumentConnected();
    }

    // Sends "id:text" and waits for its one reply; the reply text without "id:", or
    // "<no reply>" when none came.
    QString Ask(const QString& Text, std::chrono::milliseconds Timeout = std::chrono::seconds(20)) {
        const int id = ++FLastID;
        const qsizetype before = Replies().size();
        Engine->ClientCommand(QStringLiteral("%1:%2").arg(id).arg(Text));
        if (!testsupport::WaitUntil([&] { return Replies().size() > before; }, Timeout)) {
            return QStringLiteral("<no reply>");
        }
        const QString reply = Replies().at(before);
        const QString prefix = QString::number(id) + u':';
        return reply.startsWith(prefix) ? reply.mid(prefix.size()) : QStringLiteral("<wrong id> ") + reply;
    }

    bool WaitIdle() {
        return testsupport::WaitUntil([&] { return !Engine->InCommand && Engine->Commands().Count() == 0; });
    }

    // Replies as "id:text" (progress texts left out), and the progress texts.
    QStringList Replies() const { return Texts(false); }
    QStringList Progress() const { return Texts(true); }

    bool LogContains(const QString& Text) const {
        for (const QString& line : LogLines) {
            if (line.contains(Text)) {
                return true;
            }
        }
        return false;
    }

    THeadlessUiHooks Ui;
    TScopedUiHooks UiScope{Ui};
    headsim::HeadSimulator Head;
    std::unique_ptr<TVexoConnection> Engine = std::make_unique<TVexoConnection>();
    QStringList Responses;
    QStringList LogLines;

private:
    QStringList Texts(bool Progress) const {
        QStringList texts;
        for (QString text : Responses) {
            if (text.startsWith(QChar(0x02))) {
                text.remove(0, 1);
            }
            if (text.endsWith(QChar(0x03))) {
                text.chop(1);
            }
            if (text.startsWith(u'>') == Progress) {
                texts.append(text);
            }
        }
        return texts;
    }

    int FLastID = 0;
};

}  // namespace filestoretest
