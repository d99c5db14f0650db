#include "tools/sorell-cli/CliSession.h"

#include <cerrno>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "app/connection/ConnectionFlow.h"
#include "app/core/SorellInstrument.h"
#include "client/VEXOConnector.h"
#include "client/vexoClient.h"
#include "engine/vexoInterface.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Settings.h"
#include "link/SerialPortMap.h"
#include "link/SerialTransport.h"
#include "reports/HTTPThreads.h"

namespace sorellcli {

namespace {

// The engine opens serial ports by number. The device given on the command line is pinned to
// this number for the run and unpinned afterwards; the search of the program's windows only
// tries ports 2 to 8, so the pin never changes what it finds.
constexpr int CliSerialPortNumber = 99;

// A command longer than this waits for a STOP reply after Ctrl+C.
constexpr int StopTimeoutSeconds = 10;

}  // namespace

// Reports the completions of its own commands to the session.
class TCliConnector : public TVEXOConnector {
public:
    TConnectionFlow* Flow = nullptr;

    TVEXOCommand* Awaited = nullptr;
    bool Done = false;
    bool Failed = false;
    QString Error;
    bool PrintReplies = true;
    std::function<void(const QString& Reply)> OnReply;

    void OwnCommandSucceeded(TVEXOCommand* Command) override {
        if (Flow != nullptr && Flow->RouteReply(Command))
            return;
        if (Command != Awaited)
            return;
        if (OnReply && PrintReplies)
            OnReply(Command->Response());
        if (Command->Finished)
            Done = true;
    }

    void OwnCommandFailed(TVEXOCommand* Command) override {
        if (Command == Awaited) {
            Failed = true;
            Done = true;
            Error = Command->Response();
            if (Error.startsWith(u'!'))
                Error.remove(0, 1);
        }
        TCustomVEXOConnector::OwnCommandFailed(Command);
    }
};

TCliSession::TCliSession(const TCliOptions& Options)
    : FOptions(Options)
    , FEngine(std::make_unique<TVexoConnection>())
    , FInstrument(std::make_unique<TSorellInstrument>(*FEngine))
    , FConnector(std::make_unique<TCliConnector>())
    , FPool(std::make_unique<THTTPThreads>())
    , FFlow(std::make_unique<TConnectionFlow>(*FEngine, *FInstrument, *FConnector, *FPool)) {
    SetVexoInstrument(FInstrument.get());
    FConnector->Flow = FFlow.get();
    FFlow->UserSettingsFile = FOptions.SettingsFile;
    FConnector->SetName(QStringLiteral("sorell-cli"));
    FConnector->AutoSeize = true;
    FConnector->SetInstrument(FInstrument.get());
    FConnector->OnReply = [this](const QString& reply) {
        if (!Output)
            return;
        QString text = reply;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        Output(text);
    };
}

TCliSession::~TCliSession() {
    Close();
    FConnector->Flow = nullptr;
    FFlow.reset();
    FConnector.reset();
    SetVexoInstrument(nullptr);
    FInstrument.reset();
    FEngine.reset();
}

bool TCliSession::Open(QString& Error) {
    Settings().LogVexo = FOptions.ClientLog;
    TVexoConnection& engine = *FEngine;
    engine.UseRFTest = FOptions.RFTest;
    if (FOptions.Verbose) {
        engine.SetShowDetailedLog(true);
        engine.EngineLog().Sink = [this](const QString& line, int) {
            if (Diagnostic)
                Diagnostic(line);
        };
        FInstrument->Relay().OnClientLine = [this](const QString& line) {
            if (Diagnostic)
                Diagnostic(line);
        };
    }
    switch (FOptions.Link) {
    case TLinkChoice::Tcp:
        engine.Config.ConnectionType = 1;
        engine.Host = FOptions.Host;
        engine.Port = FOptions.Port;
        engine.Config.InstrumentHost = FOptions.Host;
        engine.Config.IP_Port = FOptions.Port;
        FInstrument->Values().SetTarget(FOptions.Host, FOptions.Port);
        return true;
    case TLinkChoice::Serial:
        if (!QFileInfo::exists(FOptions.Device)) {
            Error = QStringLiteral("no serial device %1").arg(FOptions.Device);
            return false;
        }
        if (::access(QFile::encodeName(FOptions.Device).constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            Error = transport::SerialPermissionAdvice(FOptions.Device);
            return false;
        }
        engine.Config.ConnectionType = 0;
        engine.COMInstrument = true;
        engine.ComPortNumber = CliSerialPortNumber;
        engine.Config.COM_Port = QString::number(CliSerialPortNumber);
        transport::SerialPortMap::SetDevicePath(CliSerialPortNumber, FOptions.Device);
        FSerialPinned = true;
        return true;
    case TLinkChoice::Virtual:
        // As the main window's virtual instrument: the engine answers from its stored spectrum,
        // and the emission counts as on from the start (it has no filament to switch).
        engine.Config.ConnectionType = 2;
        engine.Head.EmissionIsOn = true;
        return true;
    case TLinkChoice::None:
        break;
    }
    Error = QStringLiteral("no link chosen");
    return false;
}

void TCliSession::WaitUntil(const std::function<bool()>& done) {
    // The instrument's one-second time-out timer wakes the loop, so a silent engine ends the
    // wait with "Time out".
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool TCliSession::LoadSettings(QString& Error) {
    TCliConnector& connector = *FConnector;
    connector.ReadID();
    connector.WaitFor(false);
    if (!FEngine->InstrumentConnected() || FEngine->Config.Serial.isEmpty()) {
        Error = QStringLiteral("Unable to connect");
        return false;
    }
    const QString serial = FEngine->Config.Serial;
    if (FFlow->LoadInstrumentSettings(serial) == ssNone) {
        Error = Format(
            QStringLiteral("Instrument found with serial number: %s. Settings for the instrument cannot be "
                           "found. (--settings FILE names them; --no-settings works without them)"),
            {serial});
        return false;
    }
    // The head's RF test, which guards the emission, runs at the RF frequency of the selected
    // settings; the rest of the settings go with the transfer before each scan.
    if (const TRFSettings* rf = connector.RFSettings()) {
        connector.SetCommandDouble(QStringLiteral("RF_FREQ"), rf->RFFrequency, ckSet, 0);
        connector.WaitFor(false);
    }
    return true;
}

void TCliSession::SelectLoadedSettings(TVEXOConnector& Connector) const {
    FFlow->SelectDefaults(Connector);
}

bool TCliSession::Run(const QString& Command, QString& Error) {
    if (FInterrupted) {
        Error = QStringLiteral("interrupted");
        return false;
    }
    TCliConnector& connector = *FConnector;
    const bool scan = Command.trimmed().startsWith(QLatin1String("ASCAN"), Qt::CaseInsensitive);
    TVEXOCommand* command = connector.NewCommand();
    connector.Awaited = command;
    connector.Done = false;
    connector.Failed = false;
    connector.Error.clear();
    connector.SendCommandEx(command, Command, scan ? ckASCAN : ckUnknown, 0, FOptions.Timeout);
    WaitUntil([&] { return connector.Done || FInterrupted; });
    connector.Awaited = nullptr;
    if (FInterrupted) {
        Error = QStringLiteral("interrupted");
        return false;
    }
    if (connector.Failed) {
        Error = connector.Error;
        // The engine answers a command it could not get to the head with the bare "failed".
        if (Error == QLatin1String("failed") && !FEngine->InstrumentConnected())
            Error += QStringLiteral(" (Unable to connect)");
        return false;
    }
    return true;
}

void TCliSession::Interrupt() {
    if (FInterrupted)
        return;
    FInterrupted = true;
    TCliConnector& connector = *FConnector;
    TVEXOCommand* current = FInstrument->CurrentCommand();
    const bool scanning = current != nullptr && current->Kind == ckASCAN && current->Connector == &connector;
    // The scan holds the instrument until it is dropped; STOP then goes out at once and the
    // engine sends nothing more for the scan.
    connector.AbortAll();
    if (!scanning)
        return;
    TVEXOCommand* stop = connector.NewCommand();
    connector.PrintReplies = false;
    connector.Awaited = stop;
    connector.Done = false;
    connector.SendCommandEx(stop, QStringLiteral("STOP"), ckStop, 0, StopTimeoutSeconds);
    WaitUntil([&] { return connector.Done; });
    connector.Awaited = nullptr;
}

void TCliSession::Close() {
    if (FEngine && FEngine->InstrumentConnected())
        FEngine->DisconnectInstrument(false);
    if (FSerialPinned) {
        transport::SerialPortMap::SetDevicePath(CliSerialPortNumber, QString());
        FSerialPinned = false;
    }
}

}  // namespace sorellcli
