/*
 * Carries a connection attempt from a button press to a loaded settings document. ConnectSelected
 * sends serial attempts through FindComInstrument, which tries one port after another with
 * TryComPort. TCP/IP and USB attempts go through ConnectByAddress. Both paths end in
 * LoadInstrumentSettings, which tries a settings server, two local files, the instrument head and
 * a user-named file, each feeding ApplyInstrumentSettings. InstrumentSettingsLoaded is the shared
 * flag: it is cleared at each start and set only by a successful apply, and it decides whether
 * ConnectSelected proceeds and whether SelectDefaults acts.
 */
#include "app/connection/ConnectionFlow.h"

#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "app/connection/SerialNumber.h"
#include "app/connection/SerialSearch.h"
#include "client/SettingsDocument.h"
#include "client/VEXOConnector.h"
#include "client/vexoClientInstrument.h"
#include "engine/vexoInterface.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/Registry.h"
#include "foundation/UiHooks.h"
#include "link/kzHID.h"
#include "reports/HTTPThreads.h"

namespace {

const QString RegistryKey = QStringLiteral("Software\\Quarvex\\Sorell");
const QString ConnectingCaption = QStringLiteral("Connecting...");
const QString LoadedFromFileText =
    QStringLiteral("Settings for the instrument have been successfully loaded from the file.");

// Fills the second %s of TryComPort's success message; ssNone gives an empty text but never
// reaches that message.
QString SourceText(TSettingsSource Source) {
    switch (Source) {
    case ssWebsite:
        return QStringLiteral("from the website");
    case ssLocalFile:
        return QStringLiteral("from a local file");
    case ssInstrumentHead:
        return QStringLiteral("from the instrument head");
    case ssNone:
        break;
    }
    return {};
}

// Removes the downloaded document however the load ends.
class TRemoveFile {
public:
    // Holds only the name; a file that was never written is simply not found by QFile::remove.
    explicit TRemoveFile(QString FileName)
        : FFileName(std::move(FileName)) {}
    ~TRemoveFile() { QFile::remove(FFileName); }
    // Not copyable, so exactly one destructor removes the file.
    TRemoveFile(const TRemoveFile&) = delete;
    TRemoveFile& operator=(const TRemoveFile&) = delete;

private:
    QString FFileName;
};

}  // namespace

TConnectionFlow::TConnectionFlow(TVexoConnection& Engine, TInstrument& Instrument, TVEXOConnector& Connector,
                                 THTTPThreads& Pool, QObject* Parent)
    : QObject(Parent)
    , SettingsServer(ConfiguredSettingsServer())
    , USBDevices([]() -> THIDDevices& { return HIDDevices(); })
    , SerialDevices(&DetectedSerialDevices)
    , ProbeSerialPort([](const QString& path) { return int(ProbeSerialDevice(path)); })
    , FEngine(Engine)
    , FInstrument(Instrument)
    , FConnector(Connector)
    , FPool(Pool) {
    // Host and port come back as a TCP/IP attempt last saved them; an unsaved or empty port keeps
    // the default 10001.
    Host = RegistryReadString(rrCurrentUser, RegistryKey, QStringLiteral("host"), 2);
    const QString port = RegistryReadString(rrCurrentUser, RegistryKey, QStringLiteral("port"), 2);
    if (!port.isEmpty())
        Port = port;
    // Ends the wait loop in LoadInstrumentSettings by clearing httpPending.
    FPool.OnFinished = [this](THTTPPageRequest&) { httpPending = false; };
}

TConnectionFlow::~TConnectionFlow() {
    // Unhooked so the pool cannot call into a destroyed flow.
    FPool.OnFinished = nullptr;
}

QString TConnectionFlow::ConfiguredSettingsServer() {
    return RegistryReadString(rrCurrentUser, RegistryKey, QStringLiteral("settings_server")).trimmed();
}

QString TConnectionFlow::SettingsAddress(const QString& Server, const QString& Serial) {
    // Example: server " srv:8080/x// " and serial "A12" give
    // "srv:8080/x/instrument_settings/A12.xml", with the spaces trimmed and every trailing slash
    // dropped.
    QString base = Server.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/instrument_settings/") + Serial + QStringLiteral(".xml");
}

bool TConnectionFlow::InstrumentConnected() const {
    // A USB attempt counts as connected whatever the engine's link says.
    return connection_type == ctUSB || FEngine.InstrumentConnected();
}

void TConnectionFlow::WaitMilliseconds(int Milliseconds) {
    // Zero or less only handles the events already queued; otherwise a nested loop runs until the
    // single-shot timer quits it, so painting and replies go on during the wait.
    if (Milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool TConnectionFlow::ConnectSelected(int ConnectionType) {
    connection_type = ConnectionType;
    emit ButtonsEnabled(false);
    BusyCursorOn();
    emit StatusChanged(QStringLiteral("Connecting"));
    bool shown = false;
    // Everything up to the catch may throw; the steps after it re-enable the buttons and reset the
    // cursor and status after success, refusal and Exception alike.
    try {
        FEngine.Config.ConnectionType = connection_type;
        FEngine.COMInstrument = false;
        bool proceed = true;
        if (connection_type == ctSerial) {
            // The serial search loads the settings and shows its own messages, so only its result
            // matters here.
            proceed = FindComInstrument();
        } else {
            if (connection_type == ctTcp) {
                // Checked before saving, so an empty field never replaces the saved host or port;
                // a connection that then fails still keeps what was typed.
                if (Host.trimmed().isEmpty() || Port.trimmed().isEmpty())
                    WarnAndAbort(QStringLiteral("Please enter the host and port number."));
                RegistryWriteString(rrCurrentUser, RegistryKey, QStringLiteral("host"), Host);
                RegistryWriteString(rrCurrentUser, RegistryKey, QStringLiteral("port"), Port);
            } else {
                TakeUSBDevice();
            }
            ConnectByAddress();
            // Set only by a successful ApplyInstrumentSettings during ConnectByAddress's settings
            // load.
            if (InstrumentSettingsLoaded) {
                FConnector.GetInstrumentStatus(true);
            } else {
                ShowWarning(Format(QStringLiteral("Instrument found with serial number: %s.\r\rSettings for "
                                                  "the instrument cannot be found."),
                                   {FEngine.CachedSerial()}));
                proceed = false;
            }
        }
        if (proceed) {
            // The connection type is remembered only while the link is up, which for USB is
            // always.
            if (InstrumentConnected())
                RegistryWriteString(rrCurrentUser, RegistryKey, QStringLiteral("connection"),
                                    QString::number(connection_type));
            shown = true;
            emit Connected();
            emit EmissionDisplayChanged();
        }
    } catch (const Exception& e) {
        // The silent abort after each warning shows here too, as "Operation aborted".
        ShowWarning(e.Message());
    }
    emit ButtonsEnabled(true);
    BusyCursorOff();
    emit StatusChanged(QStringLiteral("Idle"));
    return shown;
}

void TConnectionFlow::TakeUSBDevice() {
    THIDDevices& devices = USBDevices();
    if (devices.Count() == 0)
        WarnAndAbort(QStringLiteral("No instruments seem to be connected via USB."));
    // Cleared first, so an abort below leaves no serial number from an earlier device.
    FInstrument.Values().SetSerial_Number(QString());
    THIDDevice* taken = nullptr;
    // A single device is taken without asking; with several, the user is asked about each in list
    // order, and the first yes ends the loop.
    if (devices.Count() == 1) {
        taken = devices.GetItems(0);
    } else {
        for (int i = 0; i < devices.Count() && taken == nullptr; ++i) {
            THIDDevice* device = devices.GetItems(i);
            if (AskYesNo(Format(
                    QStringLiteral("Instrument with serial number \"%s\" is connected via USB. Would you "
                                   "like to connect to this instrument?"),
                    {device->SerialNumber()})))
                taken = device;
        }
    }
    // Declining every device, or a device with an empty serial number, aborts the attempt.
    if (taken == nullptr || taken->SerialNumber().isEmpty())
        WarnAndAbort(QStringLiteral("No other instruments detected."));
    FInstrument.Values().SetSerial_Number(taken->SerialNumber());
    FEngine.Config.Serial = taken->SerialNumber();
}

void TConnectionFlow::ConnectByAddress() {
    // Cleared before anything can fail, so the previous instrument's flag never survives a failed
    // attempt.
    InstrumentSettingsLoaded = false;
    FInstrument.Disconnect();
    FEngine.Config.ConnectionType = 1;
    // The link follows the address typed now, not the one it may still be open on.
    if (FEngine.InstrumentConnected())
        FEngine.DisconnectInstrument(false);
    const int port = Port.trimmed().toInt();
    FEngine.Host = Host.trimmed();
    FEngine.Port = port;
    FInstrument.Values().SetTarget(Host.trimmed(), port);
    FEngine.Config.InstrumentHost = Host.trimmed();
    FEngine.Config.IP_Port = port;
    FInstrument.Values().SetUSB(connection_type == ctUSB);
    FConnector.ReadID();
    FConnector.WaitFor(true, ConnectingCaption);
    emit EmissionDisplayChanged();
    if (!InstrumentConnected())
        WarnAndAbort(QStringLiteral("Unable to connect"));
    // For USB this is the serial number taken in TakeUSBDevice.
    LoadInstrumentSettings(FEngine.Config.Serial);
}

bool TConnectionFlow::FindComInstrument() {
    const TBusyCursor busy;
    FEngine.COMInstrument = true;
    FEngine.UseRFTest = false;
    bool found = false;
    const QString named = SerialDevice.trimmed();
    if (!named.isEmpty()) {
        // A named device is tried alone, under the first search port's number.
        found = TryComPort(FirstSearchPort, named);
    } else {
        const QStringList devices = SerialDevices();
        for (int number = FirstSearchPort; number <= LastSearchPort && !found; ++number) {
            // Port numbers map onto the device list from its start: with FirstSearchPort 2, port 4
            // tries devices[2]. Numbers past the list's end are skipped, and the first port that
            // loads settings ends the loop.
            const int index = number - FirstSearchPort;
            if (index < devices.size())
                found = TryComPort(number, devices[index]);
        }
    }
    if (!found)
        ShowWarning(QStringLiteral("Unable to find an instrument."));
    return found;
}

bool TConnectionFlow::TryComPort(int Number, const QString& Path) {
    // The probe's int is read back as a TSerialProbe; an unavailable device is skipped without a
    // word.
    switch (TSerialProbe(ProbeSerialPort(Path))) {
    case spNoPermission:
        // Not skipped in silence: the usual cause has a fix the user can apply.
        ShowWarning(NoPermissionText(Path));
        return false;
    case spUnavailable:
        return false;
    case spAvailable:
        break;
    }
    emit StatusChanged(QStringLiteral("Trying COM port %1 (%2)").arg(Number).arg(Path));
    QCoreApplication::processEvents();
    WaitMilliseconds(SerialSearchDelay);

    // Keep is reached only when settings load, so a failed port leaves the pin unkept.
    TSerialPortPin pin(Number, Path);
    // The engine opens the port of this number, not the one it may still hold open.
    if (FEngine.InstrumentConnected())
        FEngine.DisconnectInstrument(false);
    // Cleared so that a serial number left by an earlier port cannot pass the check below for this
    // one.
    FEngine.Config.Serial.clear();
    FEngine.Config.COM_Port = QString::number(Number);
    FEngine.ComPortNumber = Number;
    InstrumentSettingsLoaded = false;
    FConnector.ReadID();
    FConnector.WaitFor(true, ConnectingCaption);
    bool loaded = false;
    // A port that opens but gives no identity has no instrument behind it: its empty serial
    // number would only send the settings search through every source in vain.
    if (FEngine.InstrumentConnected() && !FEngine.Config.Serial.isEmpty()) {
        const QString serial = FEngine.Config.Serial;
        const TSettingsSource source = LoadInstrumentSettings(serial);
        loaded = source != ssNone;
        if (loaded)
            ShowWarning(
                Format(QStringLiteral("Instrument found, serial number: %s.\r\rSettings for the instrument "
                                      "have been loaded %s."),
                       {serial, SourceText(source)}));
        else
            ShowWarning(Format(
                QStringLiteral(
                    "Instrument found with serial number: %s. Settings for the instrument cannot be found."),
                {serial}));
    }
    // A silent port and a port without settings are both closed before the next port is tried.
    if (!loaded) {
        FInstrument.Disconnect();
        if (FEngine.InstrumentConnected())
            FEngine.DisconnectInstrument(false);
        return false;
    }
    // A reconnection of the engine must find this device under this number again.
    pin.Keep();
    return FEngine.InstrumentConnected();
}

bool TConnectionFlow::LoadAndApplyFile(const QString& FileName) {
    xmlSettings.Load(FileName);
    return ApplyInstrumentSettings();
}

TSettingsSource TConnectionFlow::LoadInstrumentSettings(const QString& Serial) {
    InstrumentSettingsLoaded = false;
    TSettingsSource source = ssNone;
    // An unsafe serial number is still read from the head and may still be given as a file, but it
    // never becomes part of a web address or a file name.
    const bool safe = IsSafeSerialNumber(Serial);
    if (!safe)
        ShowWarning(RefusedSerialNumberText(Serial));

    if (safe && !SettingsServer.isEmpty()) {
        const QString temporary = UniqueTempFileName(QStringLiteral("%s.xml"));
        const TRemoveFile removeTemporary(temporary);
        httpPending = true;
        // One attempt and no retry question; a request that writes no file falls through to the
        // next source.
        FPool.Attempts = 1;
        FPool.AskRetry = false;
        FPool.SetActive(true);
        FPool.RequestPage(SettingsAddress(SettingsServer, Serial), temporary);
        // The pool's OnFinished clears the flag; the loop sleeps until events arrive instead of
        // spinning.
        while (httpPending)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (QFileInfo::exists(temporary) && LoadAndApplyFile(temporary))
            source = ssWebsite;
    }

    if (safe && source == ssNone) {
        // Users cannot put files beside an installed program: their own folder comes second.
        const QStringList candidates = {
            ProgramFolder() + Serial + QStringLiteral(".xml"),
            DataFolder() + QStringLiteral("instrument_settings/") + Serial + QStringLiteral(".xml"),
        };
        // Only the first existing file is used: if it fails to apply, the data folder's file is
        // not tried.
        for (const QString& candidate : candidates) {
            if (!QFileInfo(candidate).isFile())
                continue;
            const bool applied = LoadAndApplyFile(candidate);
            ShowWarning(LoadedFromFileText);
            if (applied)
                source = ssLocalFile;
            break;
        }
    }

    if (source == ssNone) {
        // Cleared first, so only an error from this read is raised below.
        FReplyError.clear();
        FConnector.SendCommand(QStringLiteral("read fat"), 30);
        TVEXOCommand* read = FConnector.SendCommand(QStringLiteral("read file settings\\settings.xml"), 300);
        // This ID is how RouteReply recognizes the reply while WaitFor runs.
        read->ID = SettingsReplyID;
        FConnector.WaitFor(true, QStringLiteral("Attempting to read settings from the instrument."));
        if (!FReplyError.isEmpty())
            throw Exception(std::exchange(FReplyError, QString()));
        if (InstrumentSettingsLoaded) {
            ShowWarning(QStringLiteral(
                "Settings for the instrument have been successfully loaded from the instrument head."));
            source = ssInstrumentHead;
        }
    }

    if (source == ssNone && (!UserSettingsFile.isEmpty() ||
                             AskYesNo(QStringLiteral("Unable to find settings for this instrument. Do you "
                                                     "have the settings in the form of a XML file?")))) {
        // A preset file wins; without one and without a dialog callback the name is empty, so
        // nothing is loaded.
        const QString file = !UserSettingsFile.isEmpty()
                                 ? UserSettingsFile
                                 : (ChooseSettingsFile ? ChooseSettingsFile() : QString());
        if (!file.isEmpty()) {
            const bool applied = LoadAndApplyFile(file);
            ShowWarning(LoadedFromFileText);
            if (applied)
                source = ssLocalFile;
        }
    }
    return source;
}

bool TConnectionFlow::RouteReply(TVEXOCommand* Command) {
    // Any other command, or none, is left to the connector.
    if (Command == nullptr || Command->ID != SettingsReplyID)
        return false;
    // Raised inside the instrument's reply handling, an error would cross the event loop; it
    // is kept and raised when the wait for the settings ends.
    try {
        xmlSettings.LoadFromString(Command->Response());
        ApplyInstrumentSettings();
    } catch (const Exception& e) {
        FReplyError = e.Message();
    }
    // True even when applying failed: the reply was this flow's, and its error waits in
    // FReplyError.
    return true;
}

bool TConnectionFlow::ApplyInstrumentSettings() {
    // Cleared first, so a missing list or default leaves the flag false.
    InstrumentSettingsLoaded = false;
    TxmlNode* instrument = xmlSettings.Root()->NodeByName(QStringLiteral("Instrument"));
    TDefaultSettings defaults;
    if (!LoadInstrumentSettingsLists(instrument, FInstrument, defaults))
        return false;
    // Stored before the check, so after a throw these members still hold whatever defaults were
    // found.
    DefaultRFSettings = defaults.RFSettings;
    DefaultLensSettings = defaults.LensSettings;
    DefaultInletSettings = defaults.InletSettings;
    DefaultAmpSettings = defaults.AmpSettings;
    // The selection and the initial amplifier settings need a default of every kind.
    const struct {
        const void* settings;
        const char* kind;
    } required[] = {{DefaultRFSettings, "RF"},
                    {DefaultLensSettings, "lens"},
                    {DefaultInletSettings, "inlet"},
                    {DefaultAmpSettings, "electrometer"}};
    for (const auto& r : required) {
        // Example: a document with no default lens settings throws "…names no default lens
        // settings." before the instrument is loaded.
        if (r.settings == nullptr)
            throw Exception(QStringLiteral("The instrument's settings document names no default %1 settings.")
                                .arg(QLatin1String(r.kind)));
    }

    FInstrument.Load(instrument);

    // The initial amplifier settings start as a copy of the default. If Add returns true, the list
    // owns the copy and it becomes the initial one. Otherwise the default itself is used and the
    // unique_ptr frees the copy.
    std::unique_ptr<TInstrumentSettings> initial = CreateInstrumentSettings(iskAmp);
    initial->Assign(*DefaultAmpSettings);
    auto* initialAmp = static_cast<TAmpSettings*>(initial.get());
    FInitialAmpSettings = DefaultAmpSettings;
    if (FInstrument.AmpSettingsList->Add(initialAmp)) {
        initial.release();
        FInitialAmpSettings = initialAmp;
    }
    // Set before SelectDefaults, which does nothing while the flag is false.
    InstrumentSettingsLoaded = true;
    SelectDefaults(FConnector);

    // Filament 2 is selected when the instrument has no filament 1.
    if (!FInstrument.Filaments().contains(1))
        FInstrument.Values().SetFilament(2);
    return true;
}

void TConnectionFlow::SelectDefaults(TVEXOConnector& Connector) const {
    // Before any apply succeeds the four defaults may be null, so nothing is selected.
    if (!InstrumentSettingsLoaded)
        return;
    SelectDefaultSettings(Connector,
                          {DefaultRFSettings, DefaultLensSettings, DefaultInletSettings, DefaultAmpSettings});
    // Index 0 gets the initial amplifier settings, which are the copy whenever the list took it.
    Connector.SetByIndex(0, FInitialAmpSettings);
}
