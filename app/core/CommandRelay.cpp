#include "app/core/CommandRelay.h"

#include "client/vexoClientInstrument.h"
#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"

namespace {

constexpr int TimeoutTickMilliseconds = 1000;
constexpr int ShownCommandLength = 20;

}  // namespace

TCommandRelay::TCommandRelay(TVexoConnection& Engine, TInstrument& Instrument)
    : FEngine(Engine)
    , FInstrument(Instrument)
    , FContext(std::make_unique<QObject>()) {
    FEngine.OnResponse = [this](const QString& Response) { OnResponse(Response); };
    FTimeoutTimer.setInterval(TimeoutTickMilliseconds);
    QObject::connect(&FTimeoutTimer, &QTimer::timeout, FContext.get(),
                     [this] { FInstrument.CheckTimeout(); });
    FTimeoutTimer.start();
}

TCommandRelay::~TCommandRelay() {
    FTimeoutTimer.stop();
    FEngine.OnResponse = nullptr;
    FContext.reset();
}

void TCommandRelay::PostCommand(const QString& WireText) {
    LastCommand = WireText;
    QMetaObject::invokeMethod(
        FContext.get(), [this] { SendLastCommand(); }, Qt::QueuedConnection);
}

void TCommandRelay::OnResponse(const QString& Response) {
    PendingResponses.append(Response);
    QMetaObject::invokeMethod(
        FContext.get(), [this] { HandlePendingResponses(); }, Qt::QueuedConnection);
}

void TCommandRelay::SendLastCommand() {
    if (OnClientLine)
        OnClientLine(QStringLiteral(">>> %1").arg(LastCommand));
    try {
        FEngine.ClientCommand(LastCommand);
    } catch (const Exception& e) {
        // Only a text without a numeric identifier is refused, and the client never sends one.
        FInstrument.Log(QStringLiteral("*** Exception: ") + e.Message());
    }
    Status(0, QStringLiteral("Sending ") + LastCommand);
}

void TCommandRelay::HandlePendingResponses() {
    // A response that arrives while one is handled (a dialog or a wait inside the client lets
    // the engine run) joins the list and is taken by this same pass, in order.
    while (!PendingResponses.isEmpty()) {
        const QString response = PendingResponses.takeFirst();
        if (OnClientLine)
            OnClientLine(QStringLiteral("<<< ") + response);
        try {
            FInstrument.DataReceived(response.toLatin1());
        } catch (const Exception&) {
            // Damaged text: the instrument has logged it and failed the command waiting for it.
        }
        Status(2, ShortenText(StripCommandID(LastCommand), ShownCommandLength) + QStringLiteral(" <<< ") +
                      StripCommandID(response));
        if (FInstrument.CurrentCommand() == nullptr)
            Status(0, QStringLiteral("Idle"));
    }
}

void TCommandRelay::Status(int Panel, const QString& Text) {
    if (OnStatus)
        OnStatus(Panel, Text);
}

QString StripCommandID(const QString& s) {
    if (!s.contains(u':'))
        return QString();
    QString rest = s;
    GetTokenChar(rest, u':');
    return rest;
}
