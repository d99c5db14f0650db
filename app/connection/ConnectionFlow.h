// Connecting an instrument and loading its settings document, without widgets. The main
// window's connection page sets the inputs (host, port, serial device), calls ConnectSelected
// from its three buttons and follows the signals; its connector routes the reply of the
// settings read from the head (command ID 999) to RouteReply. sorell-cli drives the same flow.
//
// Messages and questions go through the UI hooks; the settings-file dialog is a callback.
// Everything runs on the main thread and every wait keeps the event loop running.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "foundation/xmlDocument.h"

class TVexoConnection;
class TInstrument;
class TVEXOConnector;
class TVEXOCommand;
class THIDDevices;
class THTTPThreads;
class TRFSettings;
class TLensSettings;
class TInletSettings;
class TAmpSettings;

// The connection types, as the buttons carry them.
inline constexpr int ctSerial = 0;
inline constexpr int ctTcp = 1;
inline constexpr int ctUSB = 2;

// Settings sources, as LoadInstrumentSettings returns them.
enum TSettingsSource { ssNone = 0, ssWebsite = 1, ssLocalFile = 2, ssInstrumentHead = 3 };

// The command ID that marks the settings file read from the head.
inline constexpr int SettingsReplyID = 999;

class TConnectionFlow : public QObject {
    Q_OBJECT

public:
    // None of the four is owned. The pool's OnFinished is taken over for the flow's lifetime.
    TConnectionFlow(TVexoConnection& Engine, TInstrument& Instrument, TVEXOConnector& Connector,
                    THTTPThreads& Pool, QObject* Parent = nullptr);
    ~TConnectionFlow() override;

    // ---- Inputs, set by the connection page (or the command line) before ConnectSelected ----
    // The TCP/IP adapter's address, as typed.
    QString Host;
    QString Port = QStringLiteral("10001");
    // A serial device to use instead of the search; empty means the search of ports 2 to 8.
    QString SerialDevice;
    // The settings web server ("host[:port][/path]" or "http://..."); empty skips that source.
    QString SettingsServer;
    // The program's USB heads; by default the process-wide list. Tests give a scripted list.
    std::function<THIDDevices&()> USBDevices;
    // The settings-file dialog ("XML Files|*.xml"): the chosen file, or empty when cancelled.
    std::function<QString()> ChooseSettingsFile;
    // A settings file named beforehand (sorell-cli --settings): the last source uses it
    // without the question and the dialog.
    QString UserSettingsFile;
    // How long the search waits before it tries each port, in ms.
    int SerialSearchDelay = 1000;
    // The serial devices the search walks, in order from port 2; tests replace it.
    std::function<QStringList()> SerialDevices;
    // Whether a serial device can be opened; tests replace it.
    std::function<int(const QString& Path)> ProbeSerialPort;

    // ---- State, as the main window keeps it ----
    int connection_type = ctSerial;
    TxmlDocument xmlSettings;
    TRFSettings* DefaultRFSettings = nullptr;
    TLensSettings* DefaultLensSettings = nullptr;
    TInletSettings* DefaultInletSettings = nullptr;
    TAmpSettings* DefaultAmpSettings = nullptr;
    bool InstrumentSettingsLoaded = false;
    bool httpPending = false;

    // ---- Operations ----
    // The handler of the three connection buttons (ctUSB, ctSerial, ctTcp). Every failure is
    // shown through the UI hooks; true when the scan page is to be shown (Connected emitted).
    bool ConnectSelected(int ConnectionType);
    // Walks the serial ports (or only the named device) until an instrument with settings answers.
    bool FindComInstrument();
    // The first of the four sources that gives the instrument's settings.
    TSettingsSource LoadInstrumentSettings(const QString& Serial);
    // Applies xmlSettings to the instrument's lists and the connector's selection.
    bool ApplyInstrumentSettings();
    // For the connector's OwnCommandSucceeded: takes the settings file read from the head
    // (command ID 999) and applies it. True when the command was that one.
    bool RouteReply(TVEXOCommand* Command);
    // True for the virtual instrument and USB, otherwise whether the engine's link is up.
    bool InstrumentConnected() const;
    // The settings server from the user's settings ("settings_server"), empty when unset.
    static QString ConfiguredSettingsServer();
    // The address of a serial number's document on a server.
    static QString SettingsAddress(const QString& Server, const QString& Serial);

signals:
    // Status panel 0: "Connecting", "Trying COM port 2 (/dev/ttyUSB0)", "Idle".
    void StatusChanged(const QString& Text);
    // The COM and TCP/IP buttons: disabled while an attempt runs.
    void ButtonsEnabled(bool Enabled);
    // The emission label and button are to be refreshed.
    void EmissionDisplayChanged();
    // Settings are loaded: the connection page goes, the scan page comes.
    void Connected();

private:
    void ConnectByAddress();
    void TakeUSBDevice();
    bool TryComPort(int Number, const QString& Path);
    bool LoadAndApplyFile(const QString& FileName);
    void WaitMilliseconds(int Milliseconds);

    TVexoConnection& FEngine;
    TInstrument& FInstrument;
    TVEXOConnector& FConnector;
    THTTPThreads& FPool;
    // An error raised while the head's settings reply was applied, shown after the wait.
    QString FReplyError;
};
