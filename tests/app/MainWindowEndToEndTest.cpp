// The main window's relay against the simulated head over loopback TCP: the main connector's
// reads go through the relay to the engine, the engine's replies come back through it to the
// client instrument, and the log window and the status bar show the traffic. The connection
// page's buttons reach the same head over TCP/IP and over its pseudo-terminal.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/LogForm.h"
#include "app/MainForm.h"
#include "app/connection/ConnectionFlow.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/support/EventLoop.h"
#include "tools/headsim/HeadSimulator.h"

using namespace std::chrono_literals;

namespace {

// Copies the list's texts in display order.
QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Keeps only warning and message dialog texts, in the order they were requested; other requests
// are dropped.
QStringList Warnings(const THeadlessUiHooks& hooks) {
    QStringList texts;
    for (const TUiRequest& request : hooks.Requests()) {
        if (request.Kind == urWarning || request.Kind == urMessageDialog)
            texts << request.Text;
    }
    return texts;
}

// The main window on its connection page, with the status texts the flow gave it.
class ConnectionPageTest : public ::testing::Test {
protected:
    // Listening on port 0 lets the system pick a free port, which the tests read back through
    // TcpPort. SerialSearchDelay 0 removes the wait between serial attempts. Status collects every
    // text the flow reports, in order.
    ConnectionPageTest() {
        EXPECT_TRUE(Sim.ListenTcp(0)) << Sim.ErrorString().toStdString();
        Main.CreateStartWindows();
        Main.show();
        Main.Flow().SerialSearchDelay = 0;
        QObject::connect(&Main.Flow(), &TConnectionFlow::StatusChanged,
                         [this](const QString& text) { Status << text; });
        Main.ShowConnectionPage();
    }
    // Runs before any member is destroyed, so the connection is closed while the window and the
    // simulator still exist.
    ~ConnectionPageTest() override { Main.Connection().DisconnectInstrument(false); }

    template <typename T>
    T* Child(const char* name) {
        auto* child = Main.findChild<T*>(QString::fromLatin1(name));
        // A missing child fails the test with its name.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void Click(const char* name) { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
    QString Page() const { return Main.CurrentPage()->objectName(); }

    THeadlessUiHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    headsim::HeadSimulator Sim{3};
    TformMain Main;
    QStringList Status;
};

}  // namespace

// The connect must land on the scan page with one success message and no other warnings. The
// settings are loaded once: the list holds 3 entries, both sets and the initial copy. The buttons
// are usable again afterwards.
TEST_F(ConnectionPageTest, TheTcpButtonLoadsTheSettingsFromTheHeadOnceAndShowsTheScanPage) {
    Child<QLineEdit>("edHost")->setText(QStringLiteral("127.0.0.1"));
    Child<QLineEdit>("edPort")->setText(QString::number(Sim.TcpPort()));
    Click("btnTCPIP");
    EXPECT_EQ(Page(), "panScans") << Warnings(Hooks).join(" | ").toStdString();
    EXPECT_EQ(
        Warnings(Hooks),
        QStringList{"Settings for the instrument have been successfully loaded from the instrument head."});
    EXPECT_TRUE(Main.Flow().InstrumentSettingsLoaded);
    EXPECT_EQ(Main.Flow().Host, "127.0.0.1");
    EXPECT_EQ(Main.Connector().RFSettingsName, "Standard");
    EXPECT_EQ(Main.Instrument().AmpSettingsList->Count(), 3) << "both sets and the initial copy, once";
    EXPECT_EQ(Status.first(), "Connecting");
    EXPECT_EQ(Main.StatusText(0), "Idle");
    EXPECT_TRUE(Child<QPushButton>("btnCOM")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("btnTCPIP")->isEnabled());
    EXPECT_TRUE(Main.InstrumentConnected());
}

// An empty port produces the prompt and then "Operation aborted", in that order, and leaves the
// page and the status at Idle.
TEST_F(ConnectionPageTest, AnEmptyPortStaysOnTheConnectionPage) {
    Child<QLineEdit>("edHost")->setText(QStringLiteral("127.0.0.1"));
    Child<QLineEdit>("edPort")->clear();
    Click("btnTCPIP");
    EXPECT_EQ(Page(), "panConnection");
    EXPECT_EQ(Warnings(Hooks), QStringList({"Please enter the host and port number.", "Operation aborted"}));
    EXPECT_EQ(Main.StatusText(0), "Idle");
    EXPECT_TRUE(Child<QPushButton>("btnTCPIP")->isEnabled());
}

// An empty editable field means search; typing the pseudo-terminal's path makes the flow try that
// device, reporting it as COM port 2, and leaves the connection typed serial.
TEST_F(ConnectionPageTest, TheSerialDeviceFieldNamesTheHeadsPseudoTerminal) {
    ASSERT_TRUE(Sim.OpenPty()) << Sim.ErrorString().toStdString();
    auto* device = Child<QComboBox>("cbSerialDevice");
    ASSERT_TRUE(device->isEditable());
    EXPECT_TRUE(device->currentText().isEmpty()) << "the search by default";
    device->setEditText(Sim.PtyPath());
    Click("btnCOM");
    EXPECT_EQ(Page(), "panScans") << Warnings(Hooks).join(" | ").toStdString();
    EXPECT_EQ(Main.Flow().SerialDevice, Sim.PtyPath());
    EXPECT_TRUE(Status.contains(QStringLiteral("Trying COM port 2 (%1)").arg(Sim.PtyPath())))
        << Status.join(" | ").toStdString();
    EXPECT_TRUE(Main.Flow().InstrumentSettingsLoaded);
    EXPECT_EQ(Main.connection_type, ctSerial);
}

TEST(MainWindowEndToEnd, TheRelayCarriesTheConnectorsReadsToTheEngineAndTheRepliesBack) {
    THeadlessUiHooks hooks;
    TScopedUiHooks installed(hooks);
    headsim::HeadSimulator sim{3};
    ASSERT_TRUE(sim.ListenTcp(0)) << sim.ErrorString().toStdString();

    TformMain main;
    main.CreateStartWindows();
    // What the connection step does for a TCP/IP adapter.
    main.connection_type = 1;
    main.Connection().Config.ConnectionType = 1;
    main.Connection().Host = QStringLiteral("127.0.0.1");
    main.Connection().Port = sim.TcpPort();

    TSorellConnector& connector = main.Connector();
    connector.GetInstrumentStatus(true);
    // Waits up to 30 s until the connector has nothing queued or in flight, after which the status
    // reads must have filled in the instrument's values.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !connector.Seized() && !connector.Seizing; }, 30s));
    EXPECT_TRUE(connector.LastError.isEmpty()) << connector.LastError.toStdString();
    EXPECT_TRUE(main.InstrumentConnected());
    EXPECT_FALSE(main.Instrument().Serial_Number().isEmpty());
    EXPECT_GT(main.Instrument().Temperature(), 0);
    EXPECT_TRUE(main.Instrument().InstrumentStatusOK());

    // Each command crossed once each way, in order, the reply after its command.
    const QStringList lines = Lines(main.LogWindow()->ClientList());
    QStringList commands;
    // Lines starting ">>> " are the commands sent. The identifier is stripped, leaving six
    // commands from READ ID to READ FIL_MONITOR.
    for (const QString& line : lines) {
        if (line.startsWith(">>> "))
            commands << StripCommandID(line.mid(4));
    }
    ASSERT_EQ(commands.size(), 6) << lines.join('\n').toStdString();
    EXPECT_EQ(commands.first(), "READ ID");
    EXPECT_EQ(commands.last(), "READ FIL_MONITOR");
    // Progress texts of the connect come back as well; the replies carry the identifiers.
    QStringList replies;
    for (const QString& line : lines) {
        // The log shows STX as "<", so a reply line starts "<<< <" followed by its identifier:
        // "<<< <1:25>" gives "1". Progress lines have no digit at that position and are skipped.
        // The identifiers must run 1 to 6, matching the commands.
        if (line.startsWith(QStringLiteral("<<< <")) && line.size() > 5 && line[5].isDigit())
            replies << line.mid(5).section(u':', 0, 0);
    }
    EXPECT_EQ(replies, (QStringList{"1", "2", "3", "4", "5", "6"})) << lines.join("\n").toStdString();
    ASSERT_FALSE(lines.isEmpty());
    // The last client line is a reply, so no command was left without its answer.
    EXPECT_TRUE(lines.last().startsWith("<<< ")) << lines.last().toStdString();
    EXPECT_GT(main.LogWindow()->EngineList()->count(), 0) << "the engine's log reaches the log window";
    EXPECT_EQ(main.StatusText(0), "Idle");
    // Status panel 2 shows the latest traffic, which here is a reply.
    EXPECT_TRUE(main.StatusText(2).contains(" <<< ")) << main.StatusText(2).toStdString();
    main.Connection().DisconnectInstrument(false);
}
