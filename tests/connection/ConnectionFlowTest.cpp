// The connection flow without windows: the three connection types with their messages and
// the silent abort's box, the four settings sources in order, applying a settings document,
// the serial search, and the refusal of a serial number that could name another file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>

#include "app/connection/SerialNumber.h"
#include "app/connection/SerialSearch.h"
#include "client/VEXOSettings.h"
#include "foundation/Exceptions.h"
#include "foundation/Folders.h"
#include "link/SerialPortMap.h"
#include "tests/connection/ConnectionRig.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"

using namespace connectiontest;
using testsupport::TLocalHttpServer;

namespace {

// The serial number the simulated head reports. The tests use it to name the head's local settings
// file and its path on the settings server.
const QString HeadSerial = QStringLiteral("53494D303031");
// Box shown when the settings come from a file. Tests compare it against Warnings() to tell which
// source won.
const QString FromFile =
    QStringLiteral("Settings for the instrument have been successfully loaded from the file.");
// Box shown when the settings come from the head's own file store rather than from a file or the
// server.
const QString FromHead =
    QStringLiteral("Settings for the instrument have been successfully loaded from the instrument head.");
// The yes/no question the flow asks once no other source has the settings. Answering yes leads to
// ChooseSettingsFile.
const QString AskForFile = QStringLiteral(
    "Unable to find settings for this instrument. Do you have the settings in the form of a XML file?");

// The simulated head's own settings document, the one its file store carries.
QByteArray HeadDocument() {
    // The path depends on SORELL_SOURCE_DIR. If the file cannot be opened, the failure is reported
    // with its name and the test goes on with an empty document.
    QFile file(qEnvironmentVariable("SORELL_SOURCE_DIR") + QStringLiteral("/tools/headsim/settings.xml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll();
}

// The document with its "Overall_Settings" element replaced by `overall` (empty: removed).
QByteArray WithOverall(const QByteArray& overall) {
    // The pattern is greedy and DotMatchesEverythingOption lets it cross line breaks. It replaces
    // everything from the first opening tag to the last closing tag, and leaves the text unchanged
    // if the element is absent.
    QString text = QString::fromUtf8(HeadDocument());
    text.replace(QRegularExpression(QStringLiteral("<Overall_Settings>.*</Overall_Settings>"),
                                    QRegularExpression::DotMatchesEverythingOption),
                 QString::fromUtf8(overall));
    return text.toUtf8();
}

// Builds one <Overall> entry whose groups are all Simulator and whose sets are Standard, except
// the electrometer set. For example, OverallEntry(true, "SEM 1G") marks itself default and names
// the "SEM 1G" electrometer set.
QByteArray OverallEntry(bool isDefault, const char* electrometer) {
    return QByteArray("<Overall><default>") + (isDefault ? "true" : "false") +
           "</default><rf_settings_group>Simulator</rf_settings_group><rf_settings>Standard</rf_settings>"
           "<lens_settings_group>Simulator</lens_settings_group><lens_settings>Standard</lens_settings>"
           "<inlet_settings_group>Simulator</inlet_settings_group><inlet_settings>Single "
           "inlet</inlet_settings>"
           "<electrometer_settings_group>Simulator</electrometer_settings_group><electrometer_settings>" +
           electrometer + "</electrometer_settings></Overall>";
}

// A settings file in the user's own folder, where the flow looks after the program folder.
QString PutLocalSettings(const QString& serial, const QByteArray& document) {
    // The folder is created if missing. The file is named after the serial, so "VX-1" becomes
    // instrument_settings/VX-1.xml.
    const QString folder = DataFolder() + QStringLiteral("instrument_settings/");
    QDir().mkpath(folder);
    const QString path = folder + serial + QStringLiteral(".xml");
    testsupport::WriteFileBytes(path, document);
    return path;
}

class ConnectionFlowTest : public ConnectionRig {
protected:
    // Removes the local settings folder so that a file written by one test cannot satisfy the
    // local-file lookup of the next.
    ~ConnectionFlowTest() override {
        QDir(DataFolder() + QStringLiteral("instrument_settings")).removeRecursively();
    }

    // The rig listens on port 0, so the system picks a free port. TcpPort() reads back the one
    // chosen.
    void UseSimulatedHeadOverTcp() {
        Flow.Host = QStringLiteral("127.0.0.1");
        Flow.Port = QString::number(Sim.TcpPort());
    }
    // Skips the search for a settings source: the bytes go straight into the flow's document and
    // are applied. The result is ApplyInstrumentSettings' success.
    bool ApplyDocument(const QByteArray& document) {
        Flow.xmlSettings.LoadFromBytes(document);
        return Flow.ApplyInstrumentSettings();
    }
};

// A missing port gives the prompt, then the abort box. No registry value is written, the status
// returns to Idle, and every busy cursor is released.
TEST_F(ConnectionFlowTest, AnEmptyPortGivesTheTwoBoxesAndWritesNothing) {
    Flow.Host = QStringLiteral("127.0.0.1");
    Flow.Port.clear();
    EXPECT_FALSE(Flow.ConnectSelected(ctTcp));
    EXPECT_EQ(Warnings(), QStringList({"Please enter the host and port number.", "Operation aborted"}));
    EXPECT_TRUE(RegistryValue("host").isEmpty());
    EXPECT_TRUE(RegistryValue("port").isEmpty());
    EXPECT_TRUE(RegistryValue("connection").isEmpty());
    EXPECT_EQ(ScanPageShown, 0);
    EXPECT_EQ(Status, QStringList({"Connecting", "Idle"}));
    EXPECT_EQ(BusyCursorCount(), 0);
}

// The rig clears the settings server and no local file exists, so the head's file store is the
// only source. Both amplifier sets plus the initial copy make the count of 3. The connection value
// "1" stands for TCP.
TEST_F(ConnectionFlowTest, TcpToTheSimulatedHeadLoadsTheSettingsFromTheHead) {
    UseSimulatedHeadOverTcp();
    ASSERT_TRUE(Flow.ConnectSelected(ctTcp)) << Warnings().join(" | ").toStdString();
    EXPECT_EQ(Warnings(), QStringList({FromHead}));
    EXPECT_TRUE(Questions().isEmpty());
    EXPECT_EQ(ScanPageShown, 1);
    EXPECT_TRUE(Flow.InstrumentSettingsLoaded);
    ASSERT_NE(Flow.DefaultAmpSettings, nullptr);
    EXPECT_EQ(Flow.DefaultAmpSettings->Description, "Faraday 100M");
    EXPECT_EQ(Connector.RFSettingsName, "Standard");
    EXPECT_EQ(Connector.RFSettingsGroup(), "Simulator");
    EXPECT_EQ(Connector.InitialAmpSettingsName, "Faraday 100M");
    EXPECT_NE(Connector.RFSettings(), nullptr);
    EXPECT_EQ(Instrument.AmpSettingsList->Count(), 3) << "both sets and the initial copy";
    EXPECT_EQ(RegistryValue("host"), "127.0.0.1");
    EXPECT_EQ(RegistryValue("port"), Flow.Port);
    EXPECT_EQ(RegistryValue("connection"), "1");
    EXPECT_EQ(Status.last(), "Idle");
}

// Listening on port 0 and closing again yields a port where nothing listens, so the connection is
// refused. The registry keeps no connection value.
TEST_F(ConnectionFlowTest, AnAddressWhereNoHeadListensIsUnableToConnect) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    Flow.Host = QStringLiteral("127.0.0.1");
    Flow.Port = QString::number(probe.serverPort());
    probe.close();
    EXPECT_FALSE(Flow.ConnectSelected(ctTcp));
    EXPECT_EQ(Warnings(), QStringList({"Unable to connect", "Operation aborted"}));
    EXPECT_TRUE(RegistryValue("connection").isEmpty());
}

// Each head is offered in list order and answers are taken from the queue in turn. A head with an
// empty serial number is never offered, so it asks no question and ends like two declined heads.
TEST_F(ConnectionFlowTest, TheUSBHeadIsChosenAsTheUserSays) {
    const QString offer = QStringLiteral("Instrument with serial number \"%1\" is connected via USB. Would "
                                         "you like to connect to this instrument?");
    struct Case {
        const char* name;
        QStringList serials;
        std::deque<bool> answers;
        QStringList questions;
        QStringList warnings;
    };
    const Case cases[] = {
        {"none", {}, {}, {}, {"No instruments seem to be connected via USB.", "Operation aborted"}},
        {"two declined",
         {"VX-1", "VX-2"},
         {false, false},
         {offer.arg("VX-1"), offer.arg("VX-2")},
         {"No other instruments detected.", "Operation aborted"}},
        {"one without a serial number",
         {""},
         {},
         {},
         {"No other instruments detected.", "Operation aborted"}},
    };
    // ClearRequests resets the recorded boxes so each case compares only its own questions and
    // warnings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hooks.ClearRequests();
        USB = USBHeads(c.serials);
        Hooks.YesNoAnswers.Queue = c.answers;
        EXPECT_FALSE(Flow.ConnectSelected(ctUSB));
        EXPECT_EQ(Questions(), c.questions);
        EXPECT_EQ(Warnings(), c.warnings);
    }
}

// With exactly one listed head there is no question. The settings file is found under its serial
// number, and the connection value "2" stands for USB.
TEST_F(ConnectionFlowTest, OneUSBHeadIsTakenWithoutAQuestion) {
    USB = USBHeads({"VX-1"});
    UseSimulatedHeadOverTcp();
    PutLocalSettings("VX-1", HeadDocument());
    EXPECT_TRUE(Flow.ConnectSelected(ctUSB)) << Warnings().join(" | ").toStdString();
    EXPECT_TRUE(Questions().isEmpty());
    // The USB head's serial number names its settings file.
    EXPECT_EQ(Warnings(), QStringList({FromFile}));
    EXPECT_EQ(Engine.Config.Serial, "VX-1");
    EXPECT_TRUE(Instrument.USB());
    EXPECT_EQ(RegistryValue("connection"), "2");
}

// The entry marked default supplies the amplifier. When none is marked, the first entry is used,
// so both cases choose "SEM 1G".
TEST_F(ConnectionFlowTest, TheSecondTwoOverallEntriesMarkedDefaultWins) {
    struct Case {
        const char* name;
        QByteArray overall;
        bool applied;
        QString amplifier;
    };
    const Case cases[] = {
        {"second marked",
         "<Overall_Settings>" + OverallEntry(false, "Faraday 100M") + OverallEntry(true, "SEM 1G") +
             "</Overall_Settings>",
         true, "SEM 1G"},
        {"none marked: the first",
         "<Overall_Settings>" + OverallEntry(false, "SEM 1G") + OverallEntry(false, "Faraday 100M") +
             "</Overall_Settings>",
         true, "SEM 1G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplyDocument(WithOverall(c.overall)), c.applied);
        ASSERT_NE(Flow.DefaultAmpSettings, nullptr);
        EXPECT_EQ(Flow.DefaultAmpSettings->Description, c.amplifier);
        EXPECT_EQ(Connector.AmpSettingsName, c.amplifier);
        EXPECT_EQ(Connector.InitialAmpSettingsName, c.amplifier);
    }
}

// Removing the whole element makes applying return false and leaves both settings lists empty and
// no RF set chosen.
TEST_F(ConnectionFlowTest, ADocumentWithoutOverallSettingsLoadsNothing) {
    EXPECT_FALSE(ApplyDocument(WithOverall("")));
    EXPECT_FALSE(Flow.InstrumentSettingsLoaded);
    EXPECT_EQ(Instrument.RFSettingsList->Count(), 0);
    EXPECT_EQ(Instrument.AmpSettingsList->Count(), 0);
    EXPECT_TRUE(Connector.RFSettingsName.isEmpty());
}

// "Faraday 1T" names no electrometer set in the document, so applying throws. FAIL() catches the
// case where it returns instead. Nothing is marked loaded afterwards.
TEST_F(ConnectionFlowTest, ADefaultThatNamesNoSetIsAnErrorAndLoadsNothingAsLoaded) {
    // The overall entry names an electrometer set the document does not have.
    const QByteArray document =
        WithOverall("<Overall_Settings>" + OverallEntry(true, "Faraday 1T") + "</Overall_Settings>");
    Flow.xmlSettings.LoadFromBytes(document);
    try {
        Flow.ApplyInstrumentSettings();
        FAIL() << "applied without a default electrometer set";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The instrument's settings document names no default electrometer settings.");
    }
    EXPECT_FALSE(Flow.InstrumentSettingsLoaded);
    EXPECT_TRUE(Connector.AmpSettingsName.isEmpty());
}

// The document's <Filaments> value goes from 3 to 2. With filament 1 selected beforehand, applying
// switches the instrument to filament 2.
TEST_F(ConnectionFlowTest, WithoutFilamentOneTheSecondIsUsed) {
    QByteArray document = HeadDocument();
    document.replace("<Filaments>3</Filaments>", "<Filaments>2</Filaments>");
    Instrument.Values().SetFilament(1);
    ASSERT_TRUE(ApplyDocument(document));
    EXPECT_EQ(Instrument.Filament(), 2);
    EXPECT_EQ(Instrument.AmpSettingsList->Count(), 3) << "both sets and the initial copy";
}

// The server serves no paths, so its answer holds no document and the local file is used. The
// single request shows the flow appends instrument_settings/<serial>.xml to the server address.
// httpPending is false because the request has finished by the time the call returns.
TEST_F(ConnectionFlowTest, ALocalFileIsUsedWhenTheServerHasNone) {
    TLocalHttpServer server;
    Flow.SettingsServer = server.HostPort();
    PutLocalSettings("VX-7", HeadDocument());
    EXPECT_EQ(Flow.LoadInstrumentSettings("VX-7"), ssLocalFile);
    EXPECT_EQ(Warnings(), QStringList({FromFile}));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Path, "/instrument_settings/VX-7.xml");
    EXPECT_FALSE(Flow.httpPending);
}

TEST_F(ConnectionFlowTest, TheWebsiteComesFirstAndLeavesNoDownloadBehind) {
    TLocalHttpServer server;
    server.Serve("/settings/instrument_settings/" + HeadSerial.toLatin1() + ".xml",
                 {200, "OK", HeadDocument(), {}, false});
    Flow.SettingsServer = "http://" + server.HostPort() + "/settings/";
    UseSimulatedHeadOverTcp();
    const QStringList before = QDir::temp().entryList(QDir::Files);
    ASSERT_TRUE(Flow.ConnectSelected(ctTcp)) << Warnings().join(" | ").toStdString();
    EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join(" | ").toStdString();
    EXPECT_EQ(Sim.RequestCount(headsim::opReadMemBlock), 0) << "the head's file store is not read";
    EXPECT_EQ(QDir::temp().entryList(QDir::Files), before);
}

// Nothing is connected, no server is set and no local file exists, so the flow asks AskForFile.
// The queued yes and the chosen path then load the user's file.
TEST_F(ConnectionFlowTest, TheUserFileComesLast) {
    testsupport::TTempFolder folder;
    const QString file = folder.Path("mine.xml");
    testsupport::WriteFileBytes(file, HeadDocument());
    Flow.ChooseSettingsFile = [&] { return file; };
    Hooks.YesNoAnswers.Queue = {true};
    // Nothing is connected, so the head cannot give its file.
    EXPECT_EQ(Flow.LoadInstrumentSettings("VX-9"), ssLocalFile);
    EXPECT_EQ(Questions(), QStringList({AskForFile}));
    EXPECT_EQ(Warnings(), QStringList({FromFile}));
}

// A file named x is placed where the serial's last part points, to show it is not read. The
// refusal comes before any request, gives ssNone, quotes the serial in its box, and the flow still
// goes on to ask for a user file.
TEST_F(ConnectionFlowTest, ASerialNumberThatCouldNameAnotherFileIsRefused) {
    TLocalHttpServer server;
    Flow.SettingsServer = server.HostPort();
    const QString serial = QStringLiteral("../../etc/x");
    PutLocalSettings("x", HeadDocument());
    EXPECT_EQ(Flow.LoadInstrumentSettings(serial), ssNone);
    EXPECT_TRUE(server.Requests().empty()) << "nothing is sent";
    EXPECT_EQ(Warnings(), QStringList({RefusedSerialNumberText(serial)}));
    EXPECT_TRUE(Warnings().value(0).contains("../../etc/x"));
    EXPECT_EQ(Questions(), QStringList({AskForFile}));
}

// The head's serial is refused for both the server and the local folder. Nothing else supplies
// settings, so the connection fails: two boxes, one question, and Connected is never emitted.
TEST_F(ConnectionFlowTest, AUSBHeadWhoseSerialNumberClimbsOutOfTheFolderReachesNoAddressOrFile) {
    TLocalHttpServer server;
    Flow.SettingsServer = server.HostPort();
    const QString serial = QStringLiteral("../../x");
    USB = USBHeads({serial});
    UseSimulatedHeadOverTcp();
    // What the serial number would reach if it were used as a name.
    PutLocalSettings("x", HeadDocument());
    EXPECT_FALSE(Flow.ConnectSelected(ctUSB));
    EXPECT_TRUE(server.Requests().empty()) << "nothing is sent";
    // The scripted USB head gives nothing from its file store, and the user has no file.
    EXPECT_EQ(Warnings(), QStringList({RefusedSerialNumberText(serial),
                                       "Instrument found with serial number: ../../x.\r\rSettings for the "
                                       "instrument cannot be found."}));
    EXPECT_EQ(Questions(), QStringList({AskForFile}));
    EXPECT_EQ(ScanPageShown, 0);
}

// Accepted: non-empty strings of at most 64 ASCII letters, digits, '-' and '_'. Refused, for
// example: 65 'A's, an accented letter, a dot, a space, a slash or a newline.
TEST(SerialNumber, OnlyLettersDigitsDashAndUnderscore) {
    struct Case {
        QString serial;
        bool safe;
    };
    const Case cases[] = {
        {"53494D303031", true},
        {"VX-100_b", true},
        {"", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"a.xml", false},
        {"a b", false},
        {"a?x=1", false},
        {QString(64, u'A'), true},
        {QString(65, u'A'), false},
        {QStringLiteral("S\u00E9rie"), false},
        {QStringLiteral("A\nB"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeSerialNumber(c.serial), c.safe) << c.serial.toStdString();
}

// A named device is tried as COM port 2. Its number and path are recorded in SerialPortMap so that
// a later connection finds it again. The connection value "0" stands for serial.
TEST_F(ConnectionFlowTest, TheSerialSearchFindsTheHeadOnTheNamedDevice) {
    ASSERT_TRUE(Sim.OpenPty()) << Sim.ErrorString().toStdString();
    Flow.SerialDevice = Sim.PtyPath();
    PutLocalSettings(HeadSerial, HeadDocument());
    ASSERT_TRUE(Flow.ConnectSelected(ctSerial)) << Warnings().join(" | ").toStdString();
    EXPECT_TRUE(Status.contains(QStringLiteral("Trying COM port 2 (%1)").arg(Sim.PtyPath())))
        << Status.join(" | ").toStdString();
    EXPECT_EQ(Warnings(),
              QStringList({FromFile, "Instrument found, serial number: 53494D303031.\r\rSettings for the "
                                     "instrument have been loaded from a local file."}));
    EXPECT_EQ(RegistryValue("connection"), "0");
    EXPECT_EQ(transport::SerialPortMap().DevicePath(2), Sim.PtyPath()) << "a reconnection finds it again";
    EXPECT_EQ(ScanPageShown, 1);
}

// Devices are numbered from 2 in list order, so the pseudo-terminal, second in the list, becomes
// port 3. The missing first device adds no "Trying" line to the status.
TEST_F(ConnectionFlowTest, TheSearchWalksTheDevicesFromPortTwo) {
    ASSERT_TRUE(Sim.OpenPty()) << Sim.ErrorString().toStdString();
    PutLocalSettings(HeadSerial, HeadDocument());
    const QStringList devices = {"/dev/no-such-serial-device", Sim.PtyPath()};
    Flow.SerialDevices = [&] { return devices; };
    ASSERT_TRUE(Flow.ConnectSelected(ctSerial)) << Warnings().join(" | ").toStdString();
    EXPECT_EQ(Status, QStringList({"Connecting", QStringLiteral("Trying COM port 3 (%1)").arg(Sim.PtyPath()),
                                   "Idle"}));
    EXPECT_EQ(transport::SerialPortMap().DevicePath(3), Sim.PtyPath());
    EXPECT_EQ(Engine.ComPortNumber, 3);
}

// The probe reports no permission without opening anything. The first box names the device and how
// to gain access, the second reports that no instrument was found.
TEST_F(ConnectionFlowTest, ADeviceThisUserMayNotOpenIsReportedWithTheFix) {
    Flow.SerialDevice = QStringLiteral("/dev/ttyUSB3");
    Flow.ProbeSerialPort = [](const QString&) { return int(spNoPermission); };
    EXPECT_FALSE(Flow.ConnectSelected(ctSerial));
    ASSERT_EQ(Warnings().size(), 2);
    EXPECT_TRUE(Warnings()[0].contains("/dev/ttyUSB3"));
    EXPECT_TRUE(Warnings()[0].contains("add your user to the dialout group and log in again"));
    EXPECT_EQ(Warnings()[1], "Unable to find an instrument.");
}

// Unlike the TCP and USB paths, a failed serial search shows only one box, with no "Operation
// aborted".
TEST_F(ConnectionFlowTest, ANamedDeviceWithoutAHeadIsNotFound) {
    Flow.SerialDevice = QStringLiteral("/dev/no-such-serial-device");
    EXPECT_FALSE(Flow.ConnectSelected(ctSerial));
    EXPECT_EQ(Warnings(), QStringList({"Unable to find an instrument."}));
    EXPECT_TRUE(RegistryValue("connection").isEmpty());
}

}  // namespace
