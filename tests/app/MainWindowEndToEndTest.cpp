// The main window's relay against the simulated head over loopback TCP: the main connector's
// reads go through the relay to the engine, the engine's replies come back through it to the
// client instrument, and the log window and the status bar show the traffic.
#include <QListWidget>

#include <gtest/gtest.h>

#include "app/LogForm.h"
#include "app/MainForm.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/support/EventLoop.h"
#include "tools/headsim/HeadSimulator.h"

using namespace std::chrono_literals;

namespace {

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

}  // namespace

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
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !connector.Seized() && !connector.Seizing; }, 30s));
    EXPECT_TRUE(connector.LastError.isEmpty()) << connector.LastError.toStdString();
    EXPECT_TRUE(main.InstrumentConnected());
    EXPECT_FALSE(main.Instrument().Serial_Number.isEmpty());
    EXPECT_GT(main.Instrument().Temperature, 0);
    EXPECT_TRUE(main.Instrument().InstrumentStatusOK);

    // Each command crossed once each way, in order, the reply after its command.
    const QStringList lines = Lines(main.LogWindow()->ClientList());
    QStringList commands;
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
        if (line.startsWith(QStringLiteral("<<< <")) && line.size() > 5 && line[5].isDigit())
            replies << line.mid(5).section(u':', 0, 0);
    }
    EXPECT_EQ(replies, (QStringList{"1", "2", "3", "4", "5", "6"})) << lines.join("\n").toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("<<< ")) << lines.last().toStdString();
    EXPECT_GT(main.LogWindow()->EngineList()->count(), 0) << "the engine's log reaches the log window";
    EXPECT_EQ(main.StatusText(0), "Idle");
    EXPECT_TRUE(main.StatusText(2).contains(" <<< ")) << main.StatusText(2).toStdString();
    main.Connection().DisconnectInstrument(false);
}
