// A client instrument whose "engine" is the test: every wire text it sends is recorded, and the
// test answers with reply frames, by hand or through a responder that answers from the event
// loop as the engine's posted replies do. Its clock is a plain value the test moves.
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "client/vexoClientInstrument.h"

namespace clienttest {

inline constexpr double OneSecond = 1.0 / (24.0 * 60.0 * 60.0);

// STX, the identifier, ":", the text, ETX: one reply as the engine frames it.
QByteArray Frame(int id, const QString& text);
// The command text of a wire text: the identifier and ":" dropped, STX/ETX wrapping removed.
QString CommandOf(const QString& wireText);
// The identifier of a wire text.
int IdOf(const QString& wireText);

class TScriptedInstrument : public TInstrument {
public:
    TScriptedInstrument();

    // Every wire text handed to SendText, in order.
    QStringList Sent;
    int ConnectCalls = 0;
    // Connect makes the instrument connected (the program's class does; a lost link does not).
    bool ConnectSucceeds = true;
    // When set, each sent command is answered from the event loop with the text it returns
    // (std::nullopt: no answer).
    std::function<std::optional<QString>(const QString& command)> Responder;
    // The time the instrument sees; moved by the test.
    TDateTime FakeNow = 45000.5;

    void SendText(const QString& text) override;
    void Connect() override;

    // The command texts sent so far, without identifiers.
    QStringList SentCommands() const;
    // Answers the last command sent.
    void Reply(const QString& text);
    // Delivers raw bytes as the engine's reply path does.
    void Receive(const QByteArray& bytes) { DataReceived(bytes); }
    void Advance(double seconds) { FakeNow += seconds * OneSecond; }

private:
    // Answers pending in the event loop die with the instrument.
    QObject FContext;
};

// A connector that records its callbacks; tests may add behaviour to each.
class TRecordingConnector : public TCustomVEXOConnector {
public:
    struct TCompletion {
        QString Contents;
        QString Response;
        bool OK = false;
        bool Finished = false;
        bool Cached = false;
    };

    explicit TRecordingConnector(TInstrument* instrument = nullptr, bool autoSeize = true);

    QList<TCompletion> Own;       // own commands, succeeded or failed
    QStringList OthersSucceeded;  // other connectors' commands
    QStringList OthersFailed;
    int ReleasedCalls = 0;
    int LinkFailedCalls = 0;
    std::function<void(TVEXOCommand*)> OnOwnSucceeded;
    std::function<void(TVEXOCommand*)> OnOwnFailed;

    QStringList OwnContents() const;

    void CommandSucceeded(TVEXOCommand* Command) override;
    void CommandFailed(TVEXOCommand* Command) override;
    void OwnCommandSucceeded(TVEXOCommand* Command) override;
    void OwnCommandFailed(TVEXOCommand* Command) override;
    void Released() override { ++ReleasedCalls; }
    void LinkFailed() override { ++LinkFailedCalls; }
};

// An engine that keeps the emission state the client switches and answers every read: the
// status reads with numbers, everything else with OK.
inline std::optional<QString> EngineAnswer(bool& emission, const QString& command) {
    if (command.startsWith(QLatin1String("SET Emission "))) {
        emission = !command.endsWith(QLatin1String(" 0"));
        return QStringLiteral("OK");
    }
    if (command == QLatin1String("READ emission"))
        return emission ? QStringLiteral("ON 2.0 1") : QStringLiteral("OFF 0 1");
    if (command == QLatin1String("READ FIL_MONITOR"))
        return emission ? QStringLiteral("2.0") : QStringLiteral("0");
    if (command == QLatin1String("READ TEMP"))
        return QStringLiteral("25.0");
    if (command == QLatin1String("READ RF_TEMP"))
        return QStringLiteral("35.0 1");
    if (command == QLatin1String("READ FLOORS"))
        return QStringLiteral("2.5E-13 1.0E-5 3");
    if (command == QLatin1String("READ ID"))
        return QStringLiteral("VX200-0427");
    if (command == QLatin1String("READ SOFTVER"))
        return QStringLiteral("Vexo server 2.1\r\nhead:7");
    return QStringLiteral("OK");
}

}  // namespace clienttest
