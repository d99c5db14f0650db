// What the instrument model takes from each reply (emission, filament, temperatures, identity,
// versions, floors), the low-emission dialog, the warnings, the link coming and going, the
// primary client, USB events, the client log, the identity from the settings document and the
// problem-report entries.
#include <cmath>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "client/vexoClient.h"
#include "client/vexoClientReports.h"
#include "client/vexoClientUSB.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/Settings.h"
#include "foundation/xmlDocument.h"
#include "tests/client/ScriptedInstrument.h"
#include "tests/support/EventLoop.h"

using clienttest::Frame;
using clienttest::OneSecond;
using clienttest::TRecordingConnector;
using clienttest::TScriptedInstrument;

namespace {

// Members are built in declaration order, so the hooks exist before TScopedUiHooks installs them,
// and the instrument exists before the connector takes its address. Every dialog request during a
// test is recorded in hooks instead of being shown.
class InstrumentModelTest : public ::testing::Test {
protected:
    THeadlessUiHooks hooks;
    TScopedUiHooks installed{hooks};
    TScriptedInstrument instrument;
    TRecordingConnector connector{&instrument};

    // Sends one command through the connector and answers it.
    void Answer(const std::function<void()>& command, const QString& reply) {
        // Empties the cache returned by slGetCache before the command is issued, so the answer
        // that Reply frames goes to the command just issued. Reply always answers the last entry
        // in Sent.
        instrument.slGetCache().Clear();
        command();
        instrument.Reply(reply);
    }

    // Lists the Contents of each command waiting in the queue, in queue order. The tests compare
    // this list with the commands they expect to be queued.
    QStringList Queued(const TCustomVEXOConnector& queue) const {
        QStringList contents;
        for (int i = 0; i < queue.Commands->Count(); ++i)
            contents << queue.Commands->Items(i)->Contents;
        return contents;
    }
};

// The four status reads that follow each emission switch in the expected internal queues.
const QStringList StatusReadTexts{"READ TEMP", "READ RF_TEMP", "READ emission", "READ FIL_MONITOR"};

}  // namespace

// Each case sets the previous on/off state, the filament and the fitted filaments, and puts an
// AMP_GAIN entry in the slSetCache cache. It then reads emission and checks the new state, the
// filament and whether the cache was emptied.
TEST_F(InstrumentModelTest, EmissionRepliesSetTheStateAndTheFilament) {
    struct Case {
        const char* reply;
        bool wasOn;
        int filament;
        QList<int> fitted;
        bool on;
        int expectedFilament;
        bool setCacheEmptied;
    };
    // "ON 0.9947 2" from off turns emission on, selects filament 2 and empties the cache. "ON 0.98
    // 1" while already on only switches the filament and keeps the cache. "OFF 0 0" with only
    // filament 2 fitted leaves filament 2. "ON 1.2" has no filament field, so filament 1 stays.
    const Case cases[] = {
        {"ON 0.9947 2", false, 1, {1, 2}, true, 2, true}, {"OFF 0.0012 1", true, 2, {1, 2}, false, 2, true},
        {"ON 0.98 1", true, 2, {1, 2}, true, 1, false},   {"OFF 0 0", false, 0, {2}, false, 2, false},
        {"ON 1.2", true, 1, {1}, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        instrument.Values().SetEmissionIsOn(c.wasOn);
        instrument.Values().SetFilament(c.filament);
        instrument.Values().SetFilaments(c.fitted);
        instrument.slSetCache().SetValue("AMP_GAIN", "10G 5");
        Answer([&] { connector.ReadEmission(); }, c.reply);
        EXPECT_EQ(instrument.EmissionIsOn(), c.on);
        EXPECT_EQ(instrument.Filament(), c.expectedFilament);
        EXPECT_EQ(instrument.slSetCache().Contains("AMP_GAIN"), !c.setCacheEmptied);
    }
}

// A filament monitor reply with emission on and a low current raises a radio dialog. The chosen
// option decides which commands are queued on the internal connector and what happens to the retry
// count and the filament.
TEST_F(InstrumentModelTest, ALowEmissionCurrentAsksWhatToDo) {
    // Turning emission on again first queues a switch-off, the status reads and two temperature
    // reads. It then queues the electron energy from the lens settings, "70.00" for an
    // ElectronEnergy of 70.
    const QStringList offThenOn = QStringList{"SET Emission 0 0"} + StatusReadTexts +
                                  QStringList{"READ TEMP", "READ RF_TEMP", "SET EENERGY  70.00"};
    struct Case {
        const char* name;
        const char* current;
        QList<int> fitted;
        int retries;
        std::optional<int> answer;
        QString message;
        QStringList choices;
        int preselected;
        QStringList internalQueue;
        bool ok;
        int retriesAfter;
        int filamentAfter;
    };
    const QStringList two{"Try turning emission on again",
                          "Try turning emission on again, using the other filament.",
                          "Shutdown emission completely", "Continue running like this"};
    const QStringList one{"Try turning emission on again", "Shutdown emission completely",
                          "Continue running like this"};
    // "-0.6" is shown as 0.600, so the magnitude is what counts. With two retries already made,
    // the preselected choice is 1, "other filament", which gives "SET Emission 2 86", three
    // retries and filament 2. With one filament, option 1 is shutdown, so only the switch-off is
    // queued and the read completes not OK. With no answer queued, the outcome follows the
    // preselected option.
    const Case cases[] = {
        {"very low, try again",
         "0.35",
         {1, 2},
         0,
         {},
         "Emission current is very low (0.350), the filament may be blown.",
         two,
         0,
         offThenOn + QStringList{"SET Emission 1 86"} + StatusReadTexts,
         true,
         1,
         1},
        {"low, after two retries the other filament",
         "-0.6",
         {1, 2},
         2,
         {},
         "Emission current is low (0.600).",
         two,
         1,
         offThenOn + QStringList{"SET Emission 2 86"} + StatusReadTexts,
         true,
         3,
         2},
        {"one filament, shutdown preselected",
         "0.6",
         {1},
         2,
         {},
         "Emission current is low (0.600).",
         one,
         1,
         QStringList{"SET Emission 0 0"} + StatusReadTexts,
         false,
         2,
         1},
        {"continue", "0.6", {1, 2}, 0, 3, "Emission current is low (0.600).", two, 0, {}, true, 0, 1},
        {"not a number counts as no current",
         "n/a",
         {1},
         0,
         2,
         "Emission current is very low (0.000), the filament may be blown.",
         one,
         0,
         {},
         true,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh instrument and connector so that queues, retries and the filament
        // do not carry over. The hooks are shared, so their requests are cleared by hand.
        TScriptedInstrument fresh;
        TRecordingConnector reader(&fresh);
        hooks.ClearRequests();
        fresh.Values().SetEmissionIsOn(true);
        fresh.Values().SetFilaments(c.fitted);
        fresh.SetEmissionRetries(c.retries);
        fresh.LensSettings()->ElectronEnergy = 70;
        if (c.answer)
            hooks.RadioAnswers.Queue.push_back(*c.answer);
        reader.ReadFilMonitor();
        fresh.Reply(c.current);
        ASSERT_EQ(hooks.Texts(urRadioChoice), QStringList{c.message});
        const TUiRequest& dialog = hooks.Requests().first();
        EXPECT_EQ(dialog.Detail, "Emission");
        EXPECT_EQ(dialog.Options, c.choices);
        EXPECT_EQ(dialog.Value, c.preselected);
        EXPECT_EQ(Queued(*fresh.InternalConnector()), c.internalQueue);
        // The only completion is the filament monitor read itself. It reports not OK only when the
        // chosen option shut emission down.
        ASSERT_EQ(reader.Own.size(), 1);
        EXPECT_EQ(reader.Own[0].OK, c.ok);
        EXPECT_EQ(fresh.EmissionRetries(), c.retriesAfter);
        EXPECT_EQ(fresh.Filament(), c.filamentAfter);
        EXPECT_FALSE(fresh.SuspendTimeouts());
        // Of the internal queue, only its head has been sent, and it is the switch-off.
        if (!c.internalQueue.isEmpty()) {
            EXPECT_EQ(fresh.SentCommands().last(), "SET Emission 0 0") << "the switch-off goes out first";
        }
    }
}

// A current of 1.0 raises no dialog, clears two earlier retries, and marks the instrument status
// OK.
TEST_F(InstrumentModelTest, AGoodEmissionCurrentResetsTheRetries) {
    instrument.Values().SetEmissionIsOn(true);
    instrument.SetEmissionRetries(2);
    Answer([&] { connector.ReadFilMonitor(); }, "1.0");
    EXPECT_TRUE(hooks.Texts(urRadioChoice).isEmpty());
    EXPECT_EQ(instrument.EmissionRetries(), 0);
    EXPECT_EQ(instrument.EmissionCurrent(), 1.0);
    EXPECT_TRUE(instrument.InstrumentStatusOK()) << "a good filament monitor read proves the status";
}

// The reply splits at CRLF into the server version and the instrument's own version. The protocol
// is the integer after the first colon of the second line: "head: 12 build 3" gives 12, while
// "head:" or a line with no colon gives 0. A failed reply loses its "!" but still marks the status
// as retrieved.
TEST_F(InstrumentModelTest, SoftwareVersionRepliesGiveTheProtocolVersion) {
    struct Case {
        const char* reply;
        QString server;
        QString own;
        int protocol;
    };
    const Case cases[] = {
        {"Vexo server 2.1\r\nabc:7", "Vexo server 2.1", "abc:7", 7},
        {"Vexo server 2.1\r\nno colon here", "Vexo server 2.1", "no colon here", 0},
        {"srv\r\nhead: 12 build 3", "srv", "head: 12 build 3", 12},
        {"srv\r\nhead:", "srv", "head:", 0},
        {"srv", "srv", "", 0},
        {"!failed", "failed", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        instrument.Values().SetStatusRetrieved(false);
        Answer([&] { connector.ReadSoftwareVersion(); }, c.reply);
        EXPECT_EQ(instrument.VexoServerVersion(), c.server);
        EXPECT_EQ(instrument.SW_Version(), c.own);
        EXPECT_EQ(instrument.ProtocolVersion(), c.protocol);
        EXPECT_TRUE(instrument.StatusRetrieved());
    }
}

// "1e-12 1e-5 3" sets the floor to 1e-12 and the range to 3. It sets the overflow to one
// ten-millionth of the span below 1e-5. A failure, a non-numeric field or a missing third field
// leaves the earlier values in place.
TEST_F(InstrumentModelTest, NoiseFloorRepliesSetTheLevelsOnlyWhenTheyRead) {
    Answer([&] { connector.ReadFloors(); }, "1e-12 1e-5 3");
    EXPECT_DOUBLE_EQ(instrument.NoiseFloorValue(), 1e-12);
    EXPECT_DOUBLE_EQ(instrument.OverflowValue(), 1e-5 - (1e-5 - 1e-12) / 10000000);
    EXPECT_DOUBLE_EQ(instrument.NoiseRange(), 3);
    for (const char* reply : {"!failed", "abc 1 2", "1e-12 1e-5"}) {
        SCOPED_TRACE(reply);
        Answer([&] { connector.ReadFloors(); }, reply);
        EXPECT_DOUBLE_EQ(instrument.NoiseFloorValue(), 1e-12);
        EXPECT_DOUBLE_EQ(instrument.NoiseRange(), 3);
    }
}

// The first identity read stores the serial and makes this client primary. A different serial
// later does not mark the instrument modified and warns once, in a 10-second timed dialog, however
// often it repeats. With the warning reset but IgnoreWrongSerial set, no second warning appears. A
// failed read drops the hardware connection.
TEST_F(InstrumentModelTest, ADifferentIdentityWarnsOncePerConnection) {
    Answer([&] { connector.ReadID(); }, "VX200-0427");
    EXPECT_EQ(instrument.Serial_Number(), "VX200-0427");
    EXPECT_EQ(instrument.PrimaryClient(), pcYes);
    instrument.Values().SetModified(false);
    Answer([&] { connector.ReadID(); }, "VX200-0427");
    Answer([&] { connector.ReadID(); }, "VX200-9999");
    Answer([&] { connector.ReadID(); }, "VX200-9999");
    EXPECT_FALSE(instrument.Modified());
    ASSERT_EQ(
        hooks.Texts(urTimedMessageDialog),
        QStringList{
            "The connected instrument's ID (VX200-9999) is different from the expected ID (VX200-0427)"});
    EXPECT_EQ(hooks.Requests().first().Value, 10);
    EXPECT_EQ(hooks.Requests().first().Detail, "Closing in %d seconds");
    EXPECT_FALSE(instrument.TimerDialog());

    instrument.SetWarnedWrongSerial(false);
    instrument.SetIgnoreWrongSerial(true);
    Answer([&] { connector.ReadID(); }, "VX200-9999");
    EXPECT_EQ(hooks.Texts(urTimedMessageDialog).size(), 1);
    Answer([&] { connector.ReadID(); }, "!failed");
    EXPECT_FALSE(instrument.HardwareConnected());
}

// A temperature read stamps LastReadTemp with the fake clock.
TEST_F(InstrumentModelTest, TemperatureReplies) {
    Answer([&] { connector.ReadTemperature(); }, "23.5");
    EXPECT_EQ(instrument.Temperature(), 23.5);
    EXPECT_EQ(instrument.LastReadTemp(), instrument.FakeNow);
    struct Case {
        const char* reply;
        double temperature;
        bool locked;
    };
    // "35.25 1" sets the RF temperature and locks it, and "36 0" unlocks it. "OK" is not a number,
    // so the temperature stays at 36 and the lock clears. "37" has no lock field, so it reads as
    // unlocked. None of these drops the hardware connection.
    const Case cases[] = {
        {"35.25 1", 35.25, true}, {"36 0", 36, false}, {"OK", 36, false}, {"37", 37, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Answer([&] { connector.ReadRFTemperature(); }, c.reply);
        EXPECT_EQ(instrument.RFTemperature(), c.temperature);
        EXPECT_EQ(instrument.RFTemperatureLocked(), c.locked);
        EXPECT_TRUE(instrument.HardwareConnected());
    }
    Answer([&] { connector.ReadTemperature(); }, "!failed");
    EXPECT_FALSE(instrument.HardwareConnected());
    EXPECT_EQ(instrument.Temperature(), 23.5);
}

TEST_F(InstrumentModelTest, ReadingsWhileWarmingUpWarnAtMostEveryFiveMinutes) {
    struct Case {
        int protocol;
        bool locked;
        double minutesLater;
        bool warns;
    };
    const Case cases[] = {{7, false, 0, true},   {7, false, 4.9, false}, {7, false, 0.2, true},
                          {6, false, 10, false}, {7, true, 10, false},   {8, false, 0, true}};
    int warnings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutesLater);
        instrument.Values().SetProtocolVersion(c.protocol);
        instrument.Values().SetRFTemperatureLocked(c.locked);
        instrument.Advance(c.minutesLater * 60);
        Answer([&] { connector.ReadAMP(28, false, 0); }, "1.5E-10");
        warnings += c.warns ? 1 : 0;
        EXPECT_EQ(hooks.Texts(urTimedMessageDialog).size(), warnings);
        EXPECT_DOUBLE_EQ(instrument.LastReading(), 1.5e-10);
    }
    EXPECT_EQ(hooks.Texts(urTimedMessageDialog).first(),
              "Instrument is still warming up, readings may be off.");
    // A failed electrometer read leaves -1 as the last reading.
    Answer([&] { connector.ReadAMP(28, false, 0); }, "!failed");
    EXPECT_EQ(instrument.LastReading(), -1);
}

// The 121 seconds outlast the emission switch's wait, so CheckTimeout fails it. The warning quotes
// the failure reply and stays for 20 seconds, and the connector's queue ends up empty.
TEST_F(InstrumentModelTest, AFailedEmissionSwitchWarnsWithTheReply) {
    connector.SetEmission(1, 86);
    instrument.Advance(121);
    instrument.CheckTimeout();
    EXPECT_EQ(hooks.Texts(urTimedMessageDialog), QStringList{"Emission failed!\r\n\r\n!Time out"});
    EXPECT_EQ(hooks.Requests().last().Value, 20);
    EXPECT_EQ(connector.Commands->Count(), 0);
}

// Without the binary protocol, the status sequence is preceded by the client type announcement. In
// both cases only the head of the queue is sent at once, and leftover received bytes are
// discarded.
TEST_F(InstrumentModelTest, LinkEstablishedReadsTheStatusOnTheInternalConnector) {
    struct Case {
        bool binary;
        QStringList queued;
    };
    const QStringList status{"READ ID",       "READ SOFTVER",     "READ TEMP",          "READ RF_TEMP",
                             "READ emission", "READ FIL_MONITOR", "set FLOORS_TYPE MIN"};
    const Case cases[] = {{false, QStringList{"SET CLIENT_TYPE TAMBERLY"} + status}, {true, status}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary);
        TScriptedInstrument fresh;
        fresh.Values().SetBinaryProtocol(c.binary);
        fresh.SetConnecting(true);
        // The literal is split because "\x023" would be read as a single hex escape rather than
        // STX followed by "3".
        fresh.Receiver().SetReceivedBuffer("\x02"
                                           "3:stale");
        fresh.LinkEstablished();
        EXPECT_TRUE(fresh.Connected());
        EXPECT_FALSE(fresh.Connecting());
        EXPECT_EQ(Queued(*fresh.InternalConnector()), c.queued);
        EXPECT_EQ(fresh.SentCommands(), c.queued.mid(0, 1)) << "the first went out at once";
        EXPECT_TRUE(fresh.ReceivedBuffer().isEmpty());
    }
}

// Only the command already on the wire, READ TEMP, completes, failing with "Connection lost". The
// queued READ RF_TEMP and the other connector's READ ID are removed without a completion. The
// seize list and the busy flag are cleared.
TEST_F(InstrumentModelTest, ALostConnectionFailsTheCommandAndReleasesEveryone) {
    TRecordingConnector waiting(&instrument);
    connector.ReadTemperature();
    connector.ReadRFTemperature();
    waiting.ReadID();
    instrument.ConnectionLost();
    ASSERT_EQ(connector.Own.size(), 1);
    EXPECT_EQ(connector.Own[0].Response, "Connection lost");
    EXPECT_FALSE(connector.Own[0].OK);
    EXPECT_FALSE(instrument.Connected());
    EXPECT_FALSE(instrument.Busy());
    EXPECT_EQ(instrument.SeizeList().Count(), 0);
    EXPECT_EQ(connector.Commands->Count(), 0);
    EXPECT_EQ(waiting.Commands->Count(), 0) << "the failure aborted the other queues too";
    EXPECT_EQ(instrument.Sent.size(), 1) << "nothing went to the lost link";
}

// The scan start and its first reading complete before the link is lost. Afterwards nothing is
// sent and Connect is not called again, and the scan's third completion reports "Connection lost".
TEST_F(InstrumentModelTest, ALostConnectionDuringAScanNeitherReconnectsNorSendsTheStops) {
    // The failed scan makes every connector queue "stop"; the internal ones must seize the
    // instrument for it, and one whose commands are immune keeps its stop through the abort.
    TRecordingConnector immune(&instrument);
    immune.ImmunityToAbort = true;
    connector.StartASCAN(1, 50, 0.1, 0);
    instrument.Reply("OK");
    instrument.Reply("1.0E-9");
    ASSERT_EQ(connector.Own.size(), 2);
    const int connects = instrument.ConnectCalls;
    const qsizetype sent = instrument.Sent.size();

    instrument.ConnectionLost();

    EXPECT_FALSE(instrument.Connected());
    EXPECT_EQ(instrument.ConnectCalls, connects) << "nothing connected again while the link was lost";
    EXPECT_EQ(instrument.Sent.size(), sent) << "nothing went to the lost link";
    ASSERT_EQ(connector.Own.size(), 3);
    EXPECT_EQ(connector.Own.last().Response, "Connection lost");
    EXPECT_FALSE(instrument.Busy());
    EXPECT_EQ(instrument.SeizeList().Count(), 0);
}

// A reply starting with "!#" carries the holding client's IP and command on its next two lines and
// makes this client non-primary. Dispatch stops until "#released" arrives. The next text sent is
// then the client type announcement.
TEST_F(InstrumentModelTest, AnotherClientHoldingTheHeadStopsTheDispatchUntilItLetsGo) {
    connector.ReadTemperature();
    instrument.Reply("!#\r\n10.0.0.7\r\nREAD ELECTROMETER 28");
    EXPECT_EQ(instrument.PrimaryClient(), pcNo);
    EXPECT_EQ(instrument.PrimaryClientIP(), "10.0.0.7");
    EXPECT_EQ(instrument.PrimaryClientCommand(), "READ ELECTROMETER 28");
    connector.ReadRFTemperature();
    EXPECT_EQ(instrument.Sent.size(), 1) << "nothing goes out while another client holds the head";

    instrument.Receive("#released");
    EXPECT_EQ(instrument.PrimaryClient(), pcYes);
    EXPECT_EQ(instrument.LastReceivedResponse(), "released");
    EXPECT_EQ(instrument.SentCommands().mid(1, 1), QStringList{"SET CLIENT_TYPE TAMBERLY"});
}

// A refused identity read neither makes this client primary nor keeps the hardware connected, and
// the next read waits for the release.
TEST_F(InstrumentModelTest, AReadIDRefusedBecauseAnotherClientHoldsTheHeadWaitsForItsRelease) {
    connector.ReadID();
    instrument.Reply("!#\r\n10.0.0.7\r\nREAD TEMP");
    EXPECT_EQ(instrument.PrimaryClient(), pcNo) << "the failed identity read does not make us primary";
    EXPECT_FALSE(instrument.HardwareConnected());
    connector.ReadTemperature();
    EXPECT_EQ(instrument.Sent.size(), 1);

    instrument.Receive("#released");
    EXPECT_EQ(instrument.PrimaryClient(), pcYes);
    EXPECT_EQ(instrument.LastReceivedResponse(), "released");
}

// The first reply's bytes switch the instrument to the binary protocol. The pending READ ID then
// completes with "OK".
TEST_F(InstrumentModelTest, TheBinaryProtocolIsRecognisedByTheFirstReply) {
    connector.ReadID();
    instrument.Receive(QByteArray("\x02\x00\x0D\x1B\x1D", 5));
    EXPECT_TRUE(instrument.BinaryProtocol());
    ASSERT_EQ(connector.Own.size(), 1);
    EXPECT_TRUE(connector.Own[0].OK) << "the restart notice reads as identifier 0, OK";
    EXPECT_EQ(connector.Own[0].Response, "OK");
}

// USB data and disconnect events for serial VX2 are ignored while the instrument's serial is VX1.
// A frame split across two events is buffered until its ETX arrives, and the zero padding after it
// is dropped. After disconnection, incoming data is not buffered.
TEST_F(InstrumentModelTest, USBEventsReachTheInstrumentOnlyFromItsOwnHead) {
    SetVexoInstrument(&instrument);
    instrument.Values().SetSerial_Number("VX1");
    TVexoUSBEventHandler& usb = VexoUSBEventHandler();
    connector.ReadTemperature();
    const QByteArray report = Frame(1, "21.5") + QByteArray(20, '\0');
    usb.OnData("VX2", report);
    EXPECT_TRUE(connector.Own.isEmpty());
    usb.OnData("VX1", report.left(3));
    EXPECT_EQ(instrument.ReceivedBuffer(), report.left(3));
    usb.OnData("VX1", report.mid(3));
    ASSERT_EQ(connector.Own.size(), 1);
    EXPECT_EQ(connector.Own[0].Response, "21.5");
    EXPECT_TRUE(instrument.ReceivedBuffer().isEmpty()) << "the padding after ETX is not taken";

    usb.OnDisconnected("VX2");
    EXPECT_TRUE(instrument.Connected());
    usb.OnDisconnected("VX1");
    EXPECT_FALSE(instrument.Connected());
    usb.OnData("VX1", Frame(2, "OK"));  // neither connecting nor connected
    EXPECT_TRUE(instrument.ReceivedBuffer().isEmpty());
    SetVexoInstrument(nullptr);
}

// With LogVexo off, no log file is named or opened. With it on, the sent command and the framed
// reply are appended, the reply carrying identifier 2 because it is the second command. LogVexo is
// switched back off before the file is read, so later tests do not log.
TEST_F(InstrumentModelTest, TheClientLogIsWrittenOnlyWithTheSettingOn) {
    instrument.Values().SetName("Log test");
    Answer([&] { connector.ReadTemperature(); }, "20.0");
    EXPECT_TRUE(instrument.LogFileName().isEmpty());
    EXPECT_EQ(instrument.LogFile(), nullptr);

    Settings().LogVexo = true;
    Answer([&] { connector.ReadTemperature(); }, "21.0");
    Settings().LogVexo = false;
    QFile log(instrument.LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << instrument.LogFileName().toStdString();
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.endsWith(">READ TEMP\r\n<<2:21.0>\r\n")) << text.toStdString();
}

// The fixture path is built from the SORELL_SOURCE_DIR environment variable. The Instrument node
// supplies the name, address, port, mass range, streams and fitted filaments.
TEST_F(InstrumentModelTest, TheIdentityIsLoadedFromTheSettingsDocument) {
    TxmlDocument document;
    document.Load(
        QDir(qEnvironmentVariable("SORELL_SOURCE_DIR")).filePath("tests/client/fixtures/settings-full.xml"));
    TxmlNode* node = document.Root()->NodeByName("Instrument");
    ASSERT_NE(node, nullptr);
    instrument.Load(node);
    EXPECT_EQ(instrument.Name(), "Vexo 200 Lab 2");
    EXPECT_EQ(instrument.Serial_Number(), "VX200-0427");
    EXPECT_EQ(instrument.Address(), "rga-lab2");
    EXPECT_EQ(instrument.Port(), 10001);
    EXPECT_EQ(instrument.MaxMass(), 200);
    EXPECT_EQ(instrument.Streams(), 1);
    EXPECT_EQ(instrument.Filaments(), (QList<int>{1, 2}));
    EXPECT_TRUE(instrument.DualMassRange);
}

// After an error reply to command 2, the report has four entries: last command, last answer, last
// error and current error. The stored error has its leading "!" removed. Five minutes and one
// second later, no entries remain.
TEST_F(InstrumentModelTest, ProblemReportsCarryTheLastCommandForFiveMinutes) {
    instrument.Values().SetName("Lab");
    Answer([&] { connector.ReadTemperature(); }, "21.0");
    connector.SendCommand("FOO", 30);
    instrument.Reply("!Error: unknown command");
    SetVexoInstrument(&instrument);
    const QList<TReportHeaderEntry> entries = CollectReportHeaders();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].Title, "Lab - last command: ");
    EXPECT_EQ(entries[0].Text, "ID 2 FOO");
    EXPECT_EQ(entries[1].Title, "Lab - last answer: ");
    EXPECT_EQ(entries[1].Text, "ID 2 Error: unknown command");
    EXPECT_EQ(entries[2].Title, "Lab - last error: ");
    EXPECT_EQ(entries[2].Text, "Error: unknown command");
    EXPECT_EQ(entries[3].Title, "Lab - current error: ");

    instrument.Advance(5 * 60 + 1);
    EXPECT_TRUE(CollectReportHeaders().isEmpty());
    SetVexoInstrument(nullptr);
}
