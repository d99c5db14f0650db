// The instrument's dispatch: wire identifiers and wrapping, reply matching and framing, the
// set, read and emission caches, time-outs and their wait windows, aborts across connectors,
// and damaged text.
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/vexoClient.h"
#include "client/vexoClientLog.h"
#include "foundation/Folders.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/Settings.h"
#include "tests/client/ScriptedInstrument.h"
#include "tests/support/EventLoop.h"

using clienttest::Frame;
using clienttest::TRecordingConnector;
using clienttest::TScriptedInstrument;

namespace {

// Also keeps what the headless hooks do not record of a wait window: its bar and picture.
class TWaitRecordingHooks : public THeadlessUiHooks {
public:
    // One ShowWait call as received: the duration in seconds, the picture, and whether the window
    // is modal.
    struct TWaitWindow {
        int Duration;
        TWaitPicture Picture;
        bool Modal;
    };
    QList<TWaitWindow> Windows;

    // Records the call and then hands it to the headless base. The base still tracks the window,
    // so OpenWaits and Texts keep working.
    TWaitHandle ShowWait(const QString& text, int durationSeconds, TWaitPicture picture,
                         bool modal) override {
        Windows.append({durationSeconds, picture, modal});
        return THeadlessUiHooks::ShowWait(text, durationSeconds, picture, modal);
    }
};

// The member order matters. The hooks exist before TScopedUiHooks installs them, and the
// instrument exists before the connector takes its address. Destruction runs in reverse, so the
// connector goes before the instrument and the hooks are uninstalled before they are destroyed.
class InstrumentDispatchTest : public ::testing::Test {
protected:
    TWaitRecordingHooks hooks;
    TScopedUiHooks installed{hooks};
    TScriptedInstrument instrument;
    TRecordingConnector connector{&instrument};
};

// Switches the client log on for the lifetime of the object.
class TClientLogOn {
public:
    // LogVexo is a global setting. The destructor sets it to false rather than restoring an
    // earlier value, so tests that run later find logging off.
    TClientLogOn() { Settings().LogVexo = true; }
    ~TClientLogOn() { Settings().LogVexo = false; }
};

// Reads the instrument's log file as Latin-1. If the file cannot be opened the result is empty, so
// a contains() check fails instead of throwing.
QString LogText(const TInstrument& instrument) {
    QFile file(instrument.LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

}  // namespace

// The identifier sent is one more than the last, except that 99 is followed by 0. So last 98 gives
// 99, 99 gives 0, and 42 gives 43.
TEST_F(InstrumentDispatchTest, WireIdentifiersRunFromOneToNinetyNineThenZero) {
    struct Case {
        int last;
        const char* expected;
    };
    const Case cases[] = {
        {0, "1:READ TEMP"}, {98, "99:READ TEMP"}, {99, "0:READ TEMP"}, {42, "43:READ TEMP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        instrument.Dispatch().SetLastCommandID(c.last);
        // Clearing the read cache makes READ TEMP go out every time. Otherwise a temperature read
        // within a minute is answered from the cache.
        instrument.slGetCache().Clear();
        connector.ReadTemperature();
        EXPECT_EQ(instrument.Sent.last(), c.expected);
        // Reply answers the current command under its own identifier, which is what lets the reply
        // be accepted.
        instrument.Reply("21.5");
        EXPECT_EQ(connector.Own.last().Response, "21.5") << "the reply with this identifier is accepted";
    }
}

// Every hundredth command goes out as 0, and the engine labels each reply with its command's
// identifier: a late reply to such a command must not complete the one after it.
TEST_F(InstrumentDispatchTest, ALateReplyToACommandSentAsZeroDoesNotCompleteTheNext) {
    struct Case {
        const char* name;
        // Each way ends the first command without a reply from the engine, so its answer can still
        // arrive late.
        std::function<void()> endFirst;
    };
    const Case cases[] = {
        {"aborted", [&] { connector.AbortAll(); }},
        {"timed out",
         [&] {
             // 31 seconds of simulated time, then CheckTimeout, so the read under identifier 0
             // fails by time-out.
             instrument.Advance(31);
             instrument.CheckTimeout();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The per-case reset gives both cases the same start: no callbacks recorded, an empty read
        // cache, and 0 as the next identifier.
        connector.Own.clear();
        instrument.slGetCache().Clear();
        instrument.Dispatch().SetLastCommandID(99);
        connector.ReadAMP(28, false, 0);
        ASSERT_EQ(instrument.Sent.last(), "0:READ ELECTROMETER 28");
        c.endFirst();
        connector.ReadTemperature();
        ASSERT_EQ(instrument.Sent.last(), "1:READ TEMP");
        const qsizetype before = connector.Own.size();

        // This frame carries identifier 0. The current command is number 1, so the frame must
        // produce no callback.
        instrument.Receive(Frame(0, "1.2E-9"));
        EXPECT_EQ(connector.Own.size(), before) << "the late reading is not the temperature";
        instrument.Receive(Frame(1, "24.0"));
        ASSERT_EQ(connector.Own.size(), before + 1);
        EXPECT_EQ(connector.Own.last().Contents, "READ TEMP");
        EXPECT_EQ(connector.Own.last().Response, "24.0");
        EXPECT_EQ(instrument.Temperature(), 24.0);
        EXPECT_EQ(instrument.slGetCache().Value("TEMP"), "24.0");
    }
}

TEST_F(InstrumentDispatchTest, TextsLongerThanSixtyFourCharactersAreWrapped) {
    // "SET DAC_ALIGNMENT " is 18 characters, and 46 ones make 64. One more character crosses the
    // limit.
    const QString sixtyFour = "SET DAC_ALIGNMENT " + QString(64 - 18, u'1');
    const QString sixtyFive = sixtyFour + u'2';
    ASSERT_EQ(sixtyFour.size(), 64);
    struct Case {
        const char* name;
        QString contents;
        bool wrappedConnector;
        bool wrapped;
    };
    const Case cases[] = {
        {"64 characters", sixtyFour, false, false},
        {"65 characters", sixtyFive, false, true},
        {"short text of a wrapping connector", "READ ID", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapped makes the connector frame even short texts with STX and ETX.
        connector.Wrapped = c.wrappedConnector;
        connector.SendCommand(c.contents, 30);
        // Read after sending, because SendCommand is what assigns the identifier.
        const QString id = QString::number(instrument.LastCommandID());
        EXPECT_EQ(instrument.Sent.last(),
                  c.wrapped ? id + ":\x02" + c.contents + "\x03" : id + ':' + c.contents);
        // Each case is answered, so the next case finds the instrument free.
        instrument.Reply("OK");
    }
}

TEST_F(InstrumentDispatchTest, AStaleReplyIsIgnoredAndTheCommandTimesOut) {
    const TClientLogOn log;
    // The instrument name holds '/' and ':'. In the log file name they become '_', as the
    // startsWith check shows.
    instrument.Values().SetName("Dispatch/Stale:1");
    instrument.Dispatch().SetLastCommandID(5);
    connector.ReadTemperature();  // goes out as 6
    // The current command went out as 6, so a frame labelled 5 is stale. The command stays current
    // and the instrument stays busy.
    instrument.Receive(Frame(5, "OK"));
    EXPECT_TRUE(connector.Own.isEmpty());
    EXPECT_TRUE(instrument.Busy());

    instrument.Advance(29.5);
    instrument.CheckTimeout();
    EXPECT_TRUE(connector.Own.isEmpty()) << "not yet after 29.5 of the 30 s allowed";
    // 29.5 + 1.5 = 31 seconds, past the 30 allowed, so this CheckTimeout fails the command.
    instrument.Advance(1.5);
    instrument.CheckTimeout();
    ASSERT_EQ(connector.Own.size(), 1);
    EXPECT_FALSE(connector.Own[0].OK);
    // The callback's response carries a leading '!' to mark failure; LastReceivedResponse holds
    // the text without it.
    EXPECT_EQ(connector.Own[0].Response, "!Time out");
    EXPECT_EQ(instrument.LastReceivedResponse(), "Time out");
    EXPECT_FALSE(instrument.Busy());
    EXPECT_EQ(instrument.CurrentCommand(), nullptr);

    EXPECT_TRUE(instrument.LogFileName().startsWith(DataFolder() + "Logs/Dispatch_Stale_1"));
    const QString text = LogText(instrument);
    EXPECT_TRUE(text.contains(">READ TEMP\r\n")) << text.toStdString();
    // The stale frame is logged twice: once as received, and once more as ignored.
    EXPECT_TRUE(text.contains("<<5:OK>\r\n")) << "STX and ETX are shown as < and >";
    EXPECT_TRUE(text.contains("<IGNORED: OK\r\n"));
}

TEST_F(InstrumentDispatchTest, NoDataIsASuccessWithAnEmptyReply) {
    TVEXOCommand* command = connector.SendCommand("SET CLIENT_TYPE TAMBERLY", 30);
    // The engine's "<no data>" text counts as success and leaves an empty response, both in the
    // callback record and on the command.
    instrument.Reply("<no data>");
    ASSERT_EQ(connector.Own.size(), 1);
    EXPECT_TRUE(connector.Own[0].OK);
    EXPECT_TRUE(connector.Own[0].Response.isEmpty());
    EXPECT_TRUE(command->Response().isEmpty());
}

TEST_F(InstrumentDispatchTest, FramesAreSplitAndJoinedAcrossPieces) {
    connector.StartASCAN(1, 3, 1, 0);
    const QByteArray started = Frame(1, "OK");
    const QByteArray first = Frame(1, "1.5E-9");
    const QByteArray second = Frame(1, "2.5E-9");
    // The start confirmation and the first reading arrive in one piece and must give two
    // callbacks.
    instrument.Receive(started + first);  // two frames in one piece
    ASSERT_EQ(connector.Own.size(), 2);
    EXPECT_DOUBLE_EQ(instrument.LastReading(), 1.5e-9);

    // Four bytes are too few for a whole frame, so they wait in ReceivedBuffer and produce no
    // callback.
    instrument.Receive(second.left(4));  // a piece that ends inside a frame
    EXPECT_EQ(connector.Own.size(), 2);
    EXPECT_EQ(instrument.ReceivedBuffer(), second.left(4));
    // The rest of the reading completes one frame. The first three bytes of FINISHED then wait for
    // the next piece.
    instrument.Receive(second.mid(4) + Frame(1, "FINISHED").left(3));
    ASSERT_EQ(connector.Own.size(), 3);
    EXPECT_EQ(connector.Own[2].Response, "2.5E-9");
    EXPECT_DOUBLE_EQ(instrument.LastReading(), 2.5e-9);
    // FINISHED ends the scan. No command remains current and the connector's queue is empty.
    instrument.Receive(Frame(1, "FINISHED").mid(3));
    ASSERT_EQ(connector.Own.size(), 4);
    EXPECT_TRUE(connector.Own[3].Finished);
    EXPECT_EQ(instrument.CurrentCommand(), nullptr);
    EXPECT_EQ(connector.Commands->Count(), 0);
}

TEST_F(InstrumentDispatchTest, TextWhileNoCommandIsCurrentIsDiscarded) {
    // Connected, but with no command current.
    instrument.Connect();
    // Both a whole frame and the start of another must be dropped, and the receiving flags must
    // end cleared.
    instrument.Receive(Frame(3, "OK") + "\x02"
                                        "4:");
    EXPECT_TRUE(instrument.ReceivedBuffer().isEmpty());
    EXPECT_FALSE(instrument.ProcessingResponse());
    EXPECT_FALSE(instrument.InClientRead());
}

TEST_F(InstrumentDispatchTest, TextInFrontOfAFrameFailsTheCommand) {
    connector.ReadTemperature();
    // Text before STX fails the current command. The frames that follow in the same piece are
    // discarded, so the temperature stays 0.
    instrument.Receive("garbage\x02"
                       "1:21.0\x03" +
                       Frame(1, "22.0"));
    ASSERT_EQ(connector.Own.size(), 1);
    EXPECT_FALSE(connector.Own[0].OK);
    EXPECT_EQ(connector.Own[0].Response, "Unexpected data received: \r\rgarbage\r\rin front of \r\r");
    EXPECT_TRUE(instrument.ReceivedBuffer().isEmpty()) << "the rest of the data is discarded";
    EXPECT_EQ(instrument.Temperature(), 0);
}

TEST_F(InstrumentDispatchTest, ARepeatedSetIsAnsweredFromTheCacheUntilACommandFails) {
    TAmpSettings amp;
    amp.Gain = 10;
    amp.GainSettlingTime = 5;
    connector.SetAmpGain(&amp);
    instrument.Reply("OK");
    // The same gain and settling time again: this second SET is answered from the set cache and
    // never sent.
    connector.SetAmpGain(&amp);
    EXPECT_EQ(instrument.SentCommands(), QStringList{"SET AMP_GAIN 10G 5"});
    ASSERT_EQ(connector.Own.size(), 2);
    EXPECT_TRUE(connector.Own[1].Cached);
    EXPECT_EQ(connector.Own[1].Response, "OK");
    EXPECT_EQ(instrument.LastResponse(), "OK (cached)");

    connector.SendCommand("FOO", 30);
    // A failed command empties the caches, so the unchanged SET must go out again.
    instrument.Reply("!Error: unknown command");
    connector.SetAmpGain(&amp);
    EXPECT_EQ(instrument.SentCommands().last(), "SET AMP_GAIN 10G 5") << "a failure empties the caches";
    instrument.Reply("OK");
    // Gain 10 is sent as "10G" and gain 11 as "100G". A changed value is never taken from the
    // cache.
    amp.Gain = 11;
    connector.SetAmpGain(&amp);
    EXPECT_EQ(instrument.SentCommands().last(), "SET AMP_GAIN 100G 5") << "another value is sent";
}

TEST_F(InstrumentDispatchTest, AnEmissionSwitchToTheKnownStateAnswersItsStatusReadsWithIt) {
    instrument.Values().SetEmissionIsOn(true);
    // READ ID holds the instrument, so the switch and its status reads wait in the queue.
    connector.ReadID();  // in flight, so the switch waits in the queue with its reads
    TVEXOCommand* on = connector.SetEmission(1, 86);
    // The switch carries four status reads. The queue holds READ ID, the switch and those four,
    // six in all.
    EXPECT_EQ(on->SubCommands, 4);
    EXPECT_EQ(connector.Commands->Count(), 6);
    instrument.Reply("VX200-0427");
    // With emission already on, neither the switch nor its reads go out. The switch is answered
    // OK, and the four reads are answered as cached with empty responses.
    EXPECT_EQ(instrument.SentCommands(), QStringList{"READ ID"});
    ASSERT_EQ(connector.Own.size(), 6);
    EXPECT_EQ(connector.OwnContents(), (QStringList{"READ ID", "SET Emission 1 86", "READ TEMP",
                                                    "READ RF_TEMP", "READ emission", "READ FIL_MONITOR"}));
    EXPECT_EQ(connector.Own[1].Response, "OK");
    for (int i = 2; i < 6; ++i) {
        EXPECT_TRUE(connector.Own[i].OK);
        EXPECT_TRUE(connector.Own[i].Cached);
        EXPECT_TRUE(connector.Own[i].Response.isEmpty());
    }
    EXPECT_FALSE(connector.Seized());
}

TEST_F(InstrumentDispatchTest, AnEmissionSwitchAnsweredAtOnceAnswersItsStatusReadsToo) {
    struct Case {
        const char* name;
        bool on;
        double temperature;
        // The connector is idle on a fresh instrument, so each command is answered at once rather
        // than from a queue.
        std::function<void(TCustomVEXOConnector&)> command;
        bool refused;
    };
    const Case cases[] = {
        {"off while off", false, 20, [](TCustomVEXOConnector& idle) { idle.EmissionOff(); }, false},
        {"on while on", true, 20, [](TCustomVEXOConnector& idle) { idle.SetEmission(1, 86); }, false},
        // As when the switch waited in a queue: its failure aborts its status reads.
        {"refused while too hot", false, 55, [](TCustomVEXOConnector& idle) { idle.SetEmission(1, 86); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedInstrument fresh;
        TRecordingConnector idle(&fresh);
        fresh.Connect();
        fresh.Values().SetEmissionIsOn(c.on);
        // 20 allows emission and 55 refuses it; the too-hot test below is refused at 50 as well.
        fresh.Values().SetTemperature(c.temperature);
        c.command(idle);
        EXPECT_TRUE(fresh.SentCommands().isEmpty());
        EXPECT_EQ(idle.ParentCommand(), nullptr);
        EXPECT_EQ(idle.Commands->Count(), 0);
        EXPECT_FALSE(idle.Seized());
        if (c.refused) {
            ASSERT_EQ(idle.Own.size(), 1);
            EXPECT_FALSE(idle.Own[0].OK);
            EXPECT_EQ(idle.Own[0].Response, "High temperature");
        } else {
            // Five callbacks: the switch first, then its four status reads, each OK with an empty
            // response.
            ASSERT_EQ(idle.Own.size(), 5);
            for (int i = 1; i < 5; ++i) {
                EXPECT_TRUE(idle.Own[i].OK);
                EXPECT_TRUE(idle.Own[i].Response.isEmpty());
            }
        }
    }
}

// The switch's record goes back to the pool once it is answered; a connector called back with
// the failure may take it again for a command of its own before the switch's outcome is read.
TEST_F(InstrumentDispatchTest, ARefusedSwitchIsJudgedByItsOwnOutcomeNotByItsReusedRecord) {
    TScriptedInstrument fresh;
    TRecordingConnector idle(&fresh);
    TRecordingConnector other(&fresh);
    fresh.Connect();
    fresh.Values().SetTemperature(55);
    TVEXOCommand* reused = nullptr;
    // Runs when the switch fails. It frees the current command, then takes records for the other
    // connector until the pool hands back the switch's own record, giving up after 100000 tries.
    // The records passed over go back to the pool. The reused record is marked as a cached
    // success, so the switch would queue status reads if it were judged by its record rather than
    // by its own outcome.
    idle.OnOwnFailed = [&](TVEXOCommand* command) {
        // Answered locally and finished: the record is free again, and the other connector's
        // next command, answered from a cache, takes it.
        fresh.SetCurrentCommand(nullptr);
        std::vector<TVEXOCommand*> before;
        for (reused = other.NewCommand(); reused != command && before.size() < 100000;
             reused = other.NewCommand())
            before.push_back(reused);
        for (TVEXOCommand* taken : before)
            ReturnCommandToPool(taken);
        reused->OK = true;
        reused->Cached = true;
    };
    TVEXOCommand* on = idle.SetEmission(1, 86);
    EXPECT_EQ(reused, on);
    EXPECT_EQ(idle.Commands->Count(), 0) << "no status reads behind a refused switch";
    EXPECT_EQ(idle.Own.size(), 1);
    EXPECT_TRUE(fresh.SentCommands().isEmpty());
    // The record was taken in the callback and is still out of the pool.
    ReturnCommandToPool(reused);
}

TEST_F(InstrumentDispatchTest, EmissionDoesNotGoOnWhenTheInstrumentIsTooHot) {
    instrument.Values().SetTemperature(50);
    connector.ReadID();
    // The switch waits behind READ ID. It is refused when its turn comes, after the reply.
    TVEXOCommand* on = connector.SetEmission(1, 86);
    instrument.Reply("VX200-0427");
    EXPECT_EQ(instrument.SentCommands(), QStringList{"READ ID"});
    EXPECT_FALSE(on->OK);
    EXPECT_EQ(on->Response(), "High temperature");
    // The shown response ends in '!', while the command's response and LastError do not.
    EXPECT_EQ(instrument.LastResponse(), "High temperature!");
    EXPECT_EQ(connector.LastError, "High temperature");
    EXPECT_EQ(connector.Commands->Count(), 0) << "its status reads are aborted with it";
    EXPECT_TRUE(hooks.Texts(urTimedMessageDialog).isEmpty()) << "a local refusal shows no warning";
}

TEST_F(InstrumentDispatchTest, TemperatureReadsAreCachedForAMinute) {
    struct Case {
        double secondsLater;
        bool sent;
    };
    // Times add up from the first read. At 0 the read is sent. At 59 and 59.5 it is cached. At
    // 60.5, past a minute, it is sent again. At 90.5, 30 s after that, it is cached.
    const Case cases[] = {{0, true}, {59, false}, {0.5, false}, {1, true}, {30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsLater);
        instrument.Advance(c.secondsLater);
        const qsizetype before = instrument.Sent.size();
        TVEXOCommand* read = connector.ReadTemperature();
        EXPECT_EQ(instrument.Sent.size() - before, c.sent ? 1 : 0);
        if (c.sent)
            instrument.Reply("23.5");
        // The engine always answers "23.5", so a cached and a sent read give the same text and
        // differ only in Cached.
        EXPECT_EQ(read->Response(), "23.5");
        EXPECT_EQ(read->Cached, !c.sent);
    }
}

TEST_F(InstrumentDispatchTest, SwitchesAndSettingsInvalidateWhatTheyChange) {
    struct Case {
        const char* name;
        std::function<void()> command;
        QStringList keptReads;
        bool setCacheKept;
    };
    const Case cases[] = {
        {"lens", [&] { connector.SetLensCommand("FOCUS", -20); }, {"TEMP", "FLOORS"}, true},
        {"emission",
         [&] { connector.SendCommandEx("SET Emission 1 86", ckSetEmissionON, 0, 120); },
         {"TEMP", "FLOORS"},
         false},
        {"gain",
         [&] { connector.SetCommand("AMP_GAIN", "1G 5", ckSetGain, 0); },
         {"TEMP", "EMISSION", "FIL_MONITOR"},
         true},
        {"units",
         [&] { connector.SetCommand("UNITS", "AMPS", ckSetUnits, 0); },
         {"TEMP", "EMISSION", "FIL_MONITOR"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instrument.Values().SetEmissionIsOn(false);
        // Every case starts with all four reads cached and one setting in the set cache. The lists
        // then show what each command keeps.
        for (const char* name : {"TEMP", "EMISSION", "FIL_MONITOR", "FLOORS"})
            instrument.slGetCache().SetValue(name, "1");
        instrument.slSetCache().SetValue("SEM_VOLTAGE", " 800.00");
        // The caches are checked before the reply, so the invalidation already happens when the
        // command is issued. Lens and emission commands drop EMISSION and FIL_MONITOR; gain and
        // units drop only FLOORS; only the emission switch also empties the set cache.
        c.command();
        QStringList kept;
        for (const char* name : {"TEMP", "EMISSION", "FIL_MONITOR", "FLOORS"}) {
            if (!instrument.slGetCache().Value(name).isEmpty())
                kept << name;
        }
        EXPECT_EQ(kept, c.keptReads);
        EXPECT_EQ(instrument.slSetCache().Contains("SEM_VOLTAGE"), c.setCacheKept);
        // The reply frees the instrument for the next case.
        instrument.Reply("OK");
    }
}

TEST_F(InstrumentDispatchTest, AFailedScanAbortsTheQueuesOfTheOtherConnectors) {
    TRecordingConnector other(&instrument);
    connector.StartASCAN(1, 50, 0.1, 0);
    instrument.Reply("OK");
    // The running scan holds the instrument, so the other connector is left seizing with its read
    // queued.
    TVEXOCommand* waiting = other.ReadTemperature();  // held back by the running scan
    EXPECT_TRUE(other.Seizing);
    instrument.Reply("!failed");
    // The other connector is told of the failure through the scan's text, with its numbers printed
    // to three decimals. Its own queue is emptied and its read goes back to the pool.
    EXPECT_EQ(other.OthersFailed, QStringList{"ASCAN 1.000 50.000 0.100 0"});
    EXPECT_EQ(other.Commands->Count(), 0);
    EXPECT_TRUE(waiting->InPool());
    EXPECT_EQ(instrument.Sent.size(), 1) << "neither the stops nor the aborted read went out";
}

TEST_F(InstrumentDispatchTest, TheInternalConnectorGoesBetweenTwoCommandsOfAScan) {
    TRecordingConnector scan(&instrument);
    scan.ReadAMP(10, false, 0);
    scan.ReadAMP(11, false, 1);
    // Queued while the first reading is out. It must go out before the scan's second reading.
    instrument.InternalConnector()->ReadTemperature();  // queued while the first reading is out
    instrument.Reply("1E-10");
    EXPECT_EQ(instrument.SentCommands(), (QStringList{"READ ELECTROMETER 10", "READ TEMP"}));
    instrument.Reply("24.0");
    EXPECT_EQ(instrument.SentCommands().last(), "READ ELECTROMETER 11");
    instrument.Reply("2E-10");
    // The scan's connector sees only its own two readings, not the temperature read.
    EXPECT_EQ(scan.OwnContents(), (QStringList{"READ ELECTROMETER 10", "READ ELECTROMETER 11"}));
}

TEST_F(InstrumentDispatchTest, SlowCommandsShowTheirWaitWindowAfterTwoSeconds) {
    struct Case {
        const char* name;
        std::function<void()> command;
        QString text;
        int duration;
        TWaitPicture picture;
        QString reply;
    };
    const Case cases[] = {
        {"noise floors", [&] { connector.ReadFloors(); }, "Determining noise floors", 0, wpNoise,
         "1E-12 1E-5 3"},
        {"emission", [&] { connector.SendCommandEx("SET Emission 1 86", ckSetEmissionON, 0, 120); },
         "\rFilament pre-heating...\r\r\rPlease wait, this may take up to a minute...", 49, wpFilament, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.ClearRequests();
        hooks.Windows.clear();
        instrument.Values().SetEmissionIsOn(false);
        c.command();
        // After 1.9 simulated seconds no window is open. After 2.9 seconds one is.
        instrument.Advance(1.9);
        instrument.CheckTimeout();
        EXPECT_TRUE(hooks.OpenWaits().isEmpty()) << "not within two seconds";
        instrument.Advance(1);
        instrument.CheckTimeout();
        EXPECT_EQ(hooks.OpenWaits(), QStringList{c.text});
        // A further check must not open a second window.
        instrument.CheckTimeout();
        EXPECT_EQ(hooks.Texts(urWait).size(), 1) << "shown once";
        ASSERT_EQ(hooks.Windows.size(), 1);
        // Floors are shown with a duration of 0 and emission with 49. Both windows are non-modal.
        EXPECT_EQ(hooks.Windows[0].Duration, c.duration);
        EXPECT_EQ(hooks.Windows[0].Picture, c.picture);
        EXPECT_FALSE(hooks.Windows[0].Modal);
        instrument.Reply(c.reply);
        EXPECT_TRUE(hooks.OpenWaits().isEmpty()) << "the reply closes it";
        EXPECT_FALSE(instrument.WaitShown());
        EXPECT_FALSE(instrument.HeatingUp());
    }
}

TEST_F(InstrumentDispatchTest, TimeoutsWaitWhileSuspended) {
    connector.ReadTemperature();
    // While timeouts are suspended, 100 seconds pass without failing the read.
    instrument.Dispatch().SetSuspendTimeouts(true);
    instrument.Advance(100);
    instrument.CheckTimeout();
    EXPECT_TRUE(instrument.Busy());
    instrument.Dispatch().SetSuspendTimeouts(false);
    // Once resumed, the time that passed counts, so the next check fails the read at once.
    instrument.CheckTimeout();
    EXPECT_FALSE(instrument.Busy());
    EXPECT_EQ(connector.Own.last().Response, "!Time out");
}

TEST_F(InstrumentDispatchTest, ProgressFramesFeedTheModalWaitWindowAndKeepTheCommandWaiting) {
    // Returning nullopt leaves "read fat" unanswered, so the command stays current until the timer
    // below runs.
    instrument.Responder = [](const QString& command) -> std::optional<QString> {
        if (command == "read fat")
            return std::nullopt;
        return QStringLiteral("OK");
    };
    connector.SendCommand("read fat", 30);
    bool progressed = false;
    // The timer fires inside the event loop that WaitFor runs. It sends a progress frame and then
    // the real reply, which ends the wait.
    QTimer::singleShot(0, [&] {
        instrument.Receive(QByteArray("\x02>40>Reading file table\x03"));
        progressed = true;
        instrument.Reply("OK");
    });
    connector.WaitFor(true, "Attempting to read settings from the instrument.");
    EXPECT_TRUE(progressed);
    QStringList progress = hooks.Texts(urWaitProgress);
    EXPECT_EQ(progress, QStringList{"Reading file table"});
    // Each progress request must carry the number from the frame, 40.
    for (const TUiRequest& r : hooks.Requests()) {
        if (r.Kind == urWaitProgress) {
            EXPECT_EQ(r.Value, 40);
        }
    }
    ASSERT_EQ(connector.Own.size(), 1);
    EXPECT_EQ(connector.Own[0].Response, "OK");
}

TEST_F(InstrumentDispatchTest, DamagedIdentifiersFailTheCommandAndLeaveReceivingFree) {
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"letters", "\x02x1:OK\x03"},
        {"no colon", "\x02OK\x03"},
        {"empty frame", "\x02\x03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connector.Own.clear();
        connector.ReadID();
        // Receive throws, yet the receiving flags are cleared and the command fails with a '!'
        // response before the exception leaves.
        EXPECT_THROW(instrument.Receive(c.data), Exception);
        EXPECT_FALSE(instrument.ProcessingResponse());
        EXPECT_FALSE(instrument.InClientRead());
        EXPECT_FALSE(instrument.Busy());
        ASSERT_EQ(connector.Own.size(), 1);
        EXPECT_FALSE(connector.Own[0].OK);
        EXPECT_TRUE(connector.Own[0].Response.startsWith(u'!'));
        connector.ReadSoftwareVersion();  // the dispatch goes on
        instrument.Reply("Vexo server 2.1\r\nhead:7");
        EXPECT_EQ(connector.Own.last().Response, "Vexo server 2.1\r\nhead:7");
        // Clearing the read cache makes the next case's READ ID go out rather than come from the
        // cache.
        instrument.slGetCache().Clear();
    }
}

TEST_F(InstrumentDispatchTest, AConnectorWhoseCallbackFailsIsReleasedAndTheOthersAreStillCalled) {
    TRecordingConnector faulty(&instrument);
    TRecordingConnector bystander(&instrument);
    // The callback for faulty's first success throws, which stands for a window that no longer
    // exists.
    faulty.OnOwnSucceeded = [](TVEXOCommand*) { throw Exception("window gone"); };
    faulty.ReadTemperature();
    faulty.ReadRFTemperature();
    bystander.ReadID();
    instrument.Reply("21.0");
    EXPECT_EQ(bystander.OthersSucceeded, QStringList{"READ TEMP"});
    EXPECT_FALSE(faulty.Seized());
    // The read queued behind faulty's failing callback does not go out. The instrument turns to
    // the bystander's READ ID.
    EXPECT_EQ(instrument.SentCommands().last(), "READ ID") << "the instrument moved on to the next connector";
    instrument.Reply("VX200-0427");
    EXPECT_EQ(bystander.OwnContents(), QStringList{"READ ID"});
}

TEST_F(InstrumentDispatchTest, AConnectorThatIsGoneLeavesNothingBehindInTheListRegister) {
    // Every window's connector used to stay in the register of live list items after it was
    // gone, so the register grew by one for every connector the program ever made.
    const void* gone = nullptr;
    {
        TRecordingConnector passing(&instrument);
        passing.ReadTemperature();
        instrument.Reply("21.0");
        ASSERT_EQ(passing.OwnContents(), QStringList{"READ TEMP"});
        // The address is kept only to compare against the register after the connector is
        // destroyed; it is never dereferenced.
        gone = &passing;
    }
    EXPECT_FALSE(TAdvancedList::IsLiveItem(gone));
}

TEST_F(InstrumentDispatchTest, AConnectorWaitingBehindLocallyAnsweredCommandsGetsTheInstrument) {
    // The first connector's command never goes to the engine, so no reply comes to move the
    // dispatch on; its callback queues a command on a second connector, which must go out.
    struct Case {
        const char* name;
        std::function<void(TScriptedInstrument&, TRecordingConnector&)> queue;
        bool failsLocally;
        bool callbackThrows;
    };
    // Filling TEMP and noting the read at the current simulated time makes ReadTemperature answer
    // locally without sending.
    const auto cachedRead = [](TScriptedInstrument& inst, TRecordingConnector& first) {
        inst.slGetCache().SetValue("TEMP", "21.5");
        inst.Caches().NoteRead(ckReadTemp, inst.FakeNow);
        first.ReadTemperature();
    };
    const Case cases[] = {
        {"a read answered from the cache", cachedRead, false, false},
        {"a read answered from the cache whose callback fails", cachedRead, false, true},
        {"an emission switch to the state it is in",
         [](TScriptedInstrument& inst, TRecordingConnector& first) {
             inst.Values().SetEmissionIsOn(true);
             first.SetEmission(1, 86);
         },
         false, false},
        {"a marker of the client's own",
         [](TScriptedInstrument&, TRecordingConnector& first) {
             first.SendCommandEx(QString(), ckScanFinished, 0, 30);
         },
         false, false},
        {"an emission switch refused for the temperature",
         [](TScriptedInstrument& inst, TRecordingConnector& first) {
             inst.Values().SetTemperature(50);
             first.SetEmission(1, 86);
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedInstrument inst;
        inst.Connect();
        TRecordingConnector first(&inst);
        TRecordingConnector second(&inst);
        bool queued = false;
        // The guard queues the second read only once, even if the callback runs again. The
        // throwing variant shows that a failing callback does not stall the hand-over.
        const auto queueSecond = [&](TVEXOCommand*) {
            if (queued)
                return;
            queued = true;
            second.ReadID();
            if (c.callbackThrows)
                throw Exception("window gone");
        };
        (c.failsLocally ? first.OnOwnFailed : first.OnOwnSucceeded) = queueSecond;
        c.queue(inst, first);
        ASSERT_TRUE(queued);
        EXPECT_TRUE(second.Seized());
        EXPECT_EQ(inst.SentCommands(), QStringList{"READ ID"});
        EXPECT_TRUE(inst.Busy());
        // If nothing went out, there is no command to answer, and the expectations above have
        // already failed.
        if (inst.Sent.isEmpty())
            continue;
        inst.Reply("VX200-0427");
        EXPECT_EQ(second.OwnContents(), QStringList{"READ ID"});
    }
}

TEST_F(InstrumentDispatchTest, ARepliesArrivingWhileOneIsProcessedAreHandledLater) {
    connector.StartASCAN(1, 2, 1, 0);
    instrument.Reply("OK");
    connector.OnOwnSucceeded = [&](TVEXOCommand* command) {
        // A second frame arrives from inside the callback while the first reading is being
        // handled.
        if (command->Response() == "1E-9")  // a reply arrives while this one is handled
            instrument.Receive(Frame(1, "FINISHED"));
    };
    instrument.Receive(Frame(1, "1E-9"));
    // The FINISHED frame is not handled inside the callback. It waits until the event loop runs,
    // which WaitUntil drives.
    EXPECT_EQ(connector.Own.size(), 2);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return connector.Own.size() == 3; }));
    EXPECT_TRUE(connector.Own.last().Finished);
    EXPECT_EQ(instrument.CurrentCommand(), nullptr);
}

TEST_F(InstrumentDispatchTest, SeizingConnectsAnInstrumentThatIsNotConnected) {
    instrument.ConnectSucceeds = false;
    connector.ReadTemperature();
    // The read tries to connect once, fails, and leaves the connector seizing with nothing sent.
    EXPECT_EQ(instrument.ConnectCalls, 1);
    EXPECT_TRUE(instrument.Sent.isEmpty());
    EXPECT_TRUE(connector.Seizing);
    instrument.ConnectSucceeds = true;
    instrument.Connect();
    // After a later successful connect, handing the instrument to the next connector sends the
    // waiting read.
    instrument.ReadyForNextConnector();
    EXPECT_EQ(instrument.SentCommands(), QStringList{"READ TEMP"});
}
