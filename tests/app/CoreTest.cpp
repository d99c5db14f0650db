// The main window's logic without widgets: the command identifier stripped for display, the
// format Save writes for an extension, the routing of replies to the open scan window, and the
// relay's handling of responses that arrive while it is handling one.
#include <gtest/gtest.h>

#include "app/core/CommandRelay.h"
#include "app/core/FileChoices.h"
#include "app/core/SorellConnector.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/client/ScriptedInstrument.h"

using clienttest::Frame;
using clienttest::TRecordingConnector;
using clienttest::TScriptedInstrument;

// Each case keeps only what follows the first colon: "3:SET MASS 1:2" keeps its later colon as
// "SET MASS 1:2", while text without a colon ("READ TEMP"), a lone ":" and the empty string all
// give an empty result.
TEST(StripCommandID, KeepsTheTextAfterTheFirstColon) {
    const struct {
        QString In, Out;
    } cases[] = {
        {"12:READ TEMP", "READ TEMP"},
        {"3:SET MASS 1:2", "SET MASS 1:2"},
        {"READ TEMP", ""},
        {":", ""},
        {"", ""},
    };
    // The input is streamed after the expectation so that a failure names the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ(StripCommandID(c.In), c.Out) << c.In.toStdString();
}

// The extension is compared lower-cased, so "scan.PNG" saves as Png and "scan.KZCS" as Study. Only
// the last path component counts: "dir.png/scan" has no extension and gives None, as do "scan" and
// the unknown "txt".
TEST(SaveFormat, FollowsTheLowerCasedExtension) {
    const struct {
        QString Name;
        TSaveFormat Format;
    } cases[] = {
        {"scan.png", TSaveFormat::Png},      {"scan.PNG", TSaveFormat::Png},
        {"scan.bmp", TSaveFormat::Bmp},      {"scan.tee", TSaveFormat::NativeChart},
        {"scan.csv", TSaveFormat::Csv},      {"scan.KZCS", TSaveFormat::Study},
        {"scan.txt", TSaveFormat::None},     {"scan", TSaveFormat::None},
        {"dir.png/scan", TSaveFormat::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveFormatOf(c.Name), c.Format) << c.Name.toStdString();
    // Both trend kinds title the mass axis "Time"; the analogue kind keeps "Mass".
    EXPECT_EQ(MassAxisTitle(skTrends), "Time");
    EXPECT_EQ(MassAxisTitle(skLibraryTrends), "Time");
    EXPECT_EQ(MassAxisTitle(skAnalogue), "Mass");
}

namespace {

// Records every call as one string, so a test compares the whole sequence at once: a plain reading
// as its number, an indexed reading as value@mass#index, and the end of a scan as "finished". The
// kind it reports is what the connector routes by.
class TSink : public TScanReadingSink {
public:
    explicit TSink(TScanWindowKind kind)
        : FKind(kind) {}
    TScanWindowKind Kind() const override { return FKind; }
    void NewReading(double value) override { Got << QString::number(value); }
    void NewReading(double value, double mass, int index) override {
        // arg on a double uses the shortest general format, so mass 28 prints "28" and the case
        // expects "1.5e-10@28#3". The reply in that case carries 28.02, so the mass that arrives
        // here is not that second number as sent.
        Got << QStringLiteral("%1@%2#%3").arg(value).arg(mass).arg(index);
    }
    void ScanFinished() override { Got << QStringLiteral("finished"); }

    QStringList Got;

private:
    TScanWindowKind FKind;
};

// Gives each test a connected scripted instrument behind the connector; TearDown detaches it
// before the fixture's members are destroyed.
class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Instrument.SetConnected(true);
        Connector.SetInstrument(&Instrument);
        Connector.AutoSeize = true;
    }
    void TearDown() override { Connector.SetInstrument(nullptr); }

    THeadlessUiHooks Hooks;
    // Declared after Hooks because members are built in declaration order and this one takes
    // Hooks; the hooks stay installed for the fixture's whole lifetime.
    TScopedUiHooks Installed{Hooks};
    TScriptedInstrument Instrument;
    TSorellConnector Connector;
};

}  // namespace

// Scan replies reach the Analogue and Leak windows with "finished" at the end, and nothing reaches
// Histogram. A single reading reaches Histogram as a plain value and Trend with mass and index,
// and nothing reaches Analogue. "2.5E-9" arrives as 2.5e-09 because QString::number writes a
// two-digit exponent.
TEST_F(RoutingTest, ReadingsReachOnlyTheWindowOfTheirKind) {
    const struct {
        TScanWindowKind Window;
        bool Scan;  // an ASCAN, else a reading
        QStringList Expected;
    } cases[] = {
        {TScanWindowKind::Analogue, true, {"2.5e-09", "finished"}},
        {TScanWindowKind::Leak, true, {"2.5e-09", "finished"}},
        {TScanWindowKind::Histogram, true, {}},
        {TScanWindowKind::Histogram, false, {"1.5e-10"}},
        {TScanWindowKind::Trend, false, {"1.5e-10@28#3"}},
        {TScanWindowKind::Analogue, false, {}},
    };
    for (const auto& c : cases) {
        TSink sink(c.Window);
        Connector.ScanWindow = &sink;
        if (c.Scan) {
            Connector.StartASCAN(1, 2, 0.5, 0);
            // The script acknowledges the start, sends one reading, then FINISHED, which the sink
            // records as "finished".
            Instrument.Reply("OK");
            Instrument.Reply("2.5E-9");
            Instrument.Reply("FINISHED");
        } else {
            Connector.ReadAMP(28, false, 3);
            Instrument.Reply("1.5E-10 28.02");
        }
        EXPECT_EQ(sink.Got, c.Expected) << int(c.Window) << " " << c.Scan;
        // The sink dies at the end of each pass, so the connector must not keep pointing at it.
        Connector.ScanWindow = nullptr;
    }
}

// Only the command carrying SettingsDocumentCommandID passes its reply to OnSettingsReply, so
// documents holds one entry. Both replies, including the READ TEMP one, trigger OnEmissionDisplay,
// which gives 2.
TEST_F(RoutingTest, TheSettingsDocumentReplyGoesToTheSettingsStepAndEveryReplyRefreshesTheEmission) {
    QStringList documents;
    int refreshes = 0;
    Connector.OnSettingsReply = [&](TVEXOCommand& reply) { documents << reply.Response(); };
    Connector.OnEmissionDisplay = [&] { ++refreshes; };
    TVEXOCommand* command = Connector.NewCommand();
    command->ID = SettingsDocumentCommandID;
    Connector.SendCommandEx(command, "READ FILE settings\\settings.xml", ckUnknown, 0, 30);
    Instrument.Reply("<Settings/>");
    Connector.SendCommand("READ TEMP", 30);
    Instrument.Reply("25");
    EXPECT_EQ(documents, QStringList{"<Settings/>"});
    EXPECT_EQ(refreshes, 2);
}

// Frame 1 answers READ TEMP. While the connector is still handling that success, the callback
// queues frame 2. The single HandlePendingResponses call must take that frame as well, leaving the
// queue empty, giving READ RF_TEMP its "31.5", and logging both frames in arrival order.
TEST(CommandRelay, AResponseArrivingWhileOneIsHandledIsHandledInOrderBySamePass) {
    THeadlessUiHooks hooks;
    TScopedUiHooks installed(hooks);
    TVexoConnection engine;
    TScriptedInstrument instrument;
    instrument.SetConnected(true);
    TCommandRelay relay(engine, instrument);
    QStringList lines;
    relay.OnClientLine = [&](const QString& line) { lines << line; };
    QStringList statuses;
    relay.OnStatus = [&](int panel, const QString& text) {
        statuses << QStringLiteral("%1:%2").arg(panel).arg(text);
    };

    TRecordingConnector connector(&instrument);
    connector.OnOwnSucceeded = [&](TVEXOCommand* command) {
        // The engine answers the next command while the client is still busy with this reply.
        if (command->Contents == "READ TEMP")
            relay.OnResponse(QString::fromLatin1(Frame(2, "31.5")));
    };
    connector.SendCommand("READ TEMP", 30);
    connector.SendCommand("READ RF_TEMP", 30);
    relay.OnResponse(QString::fromLatin1(Frame(1, "25")));
    relay.HandlePendingResponses();

    EXPECT_TRUE(relay.PendingResponses.isEmpty());
    EXPECT_EQ(connector.OwnContents(), (QStringList{"READ TEMP", "READ RF_TEMP"}));
    ASSERT_EQ(connector.Own.size(), 2);
    EXPECT_EQ(connector.Own[1].Response, "31.5");
    EXPECT_EQ(lines, (QStringList{"<<< " + QString::fromLatin1(Frame(1, "25")),
                                  "<<< " + QString::fromLatin1(Frame(2, "31.5"))}));
    // Only the last status is checked: panel 0 must end at Idle, whatever came before it.
    EXPECT_TRUE(statuses.endsWith("0:Idle")) << statuses.join('|').toStdString();
}
