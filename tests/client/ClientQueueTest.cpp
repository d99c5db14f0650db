// The connector's side of the queue: the command record and its pool, the READ and SET texts,
// aborts with immunity, batches, waiting, and what a failed command does to its queue.
#include <QLocale>

#include <gtest/gtest.h>

#include "client/vexoClient.h"
#include "foundation/FormatSettings.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/client/ScriptedInstrument.h"
#include "tests/support/EventLoop.h"
#include "tests/support/GermanLocalFormat.h"

using clienttest::TRecordingConnector;
using clienttest::TScriptedInstrument;

namespace {

// Each test gets headless UI hooks for its whole lifetime, so dialogs and wait forms are recorded
// as texts instead of shown. Members are destroyed in reverse order, so the hooks outlive the
// connector bound to the scripted instrument.
class ClientQueueTest : public ::testing::Test {
protected:
    THeadlessUiHooks hooks;
    TScopedUiHooks installed{hooks};
    TScriptedInstrument instrument;
    TRecordingConnector connector{&instrument};
};

}  // namespace

// The counter wraps after one million. Starting at 999999 yields 999999, 1000000 and then 1, while
// starting at 41 simply counts on. Each command goes straight back to the pool so that no record
// is held between cases.
TEST_F(ClientQueueTest, CommandCounterRestartsAtOneAfterAMillion) {
    struct Case {
        int counter;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {999999, {999999, 1000000, 1}},
        {1000000, {1000000, 1, 2}},
        {41, {41, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        // Sets the identifier that the next NewCommand hands out, as the expectations below show.
        SetCommandCounter(c.counter);
        for (int expected : c.ids) {
            TVEXOCommand* command = connector.NewCommand();
            EXPECT_EQ(command->ID, expected);
            ReturnCommandToPool(command);
        }
    }
}

TEST_F(ClientQueueTest, PooledCommandsAreRecycledAndResetWhenTakenAgain) {
    TVEXOCommand* used = connector.NewCommand();
    used->SetResponse(QStringLiteral("!old"));
    used->Kind = ckASCAN;
    used->Timeout = 120;
    used->Finished = true;
    used->Mass = 28;
    // Every field set above is one that the pool has to reset when the record is taken again.
    ReturnCommandToPool(used);
    const int pooled = CommandPoolCount();
    ReturnCommandToPool(used);  // a second return must not list it twice
    EXPECT_EQ(CommandPoolCount(), pooled);

    // Taking exactly as many commands as the pool held must not create any new records, so the
    // recycled record has to be among them.
    const int created = AllCommandsCount();
    std::vector<TVEXOCommand*> taken;
    for (int i = 0; i < pooled; ++i)
        taken.push_back(connector.NewCommand());
    EXPECT_EQ(AllCommandsCount(), created) << "the pool served every request";
    EXPECT_NE(std::find(taken.begin(), taken.end(), used), taken.end());
    // The reset values are an empty response, an unknown kind, a timeout of 30, not finished and
    // mass 0. The record is also bound again to the connector that took it.
    EXPECT_TRUE(used->Response().isEmpty());
    EXPECT_EQ(used->Kind, ckUnknown);
    EXPECT_EQ(used->Timeout, 30);
    EXPECT_FALSE(used->Finished);
    EXPECT_EQ(used->Mass, 0);
    EXPECT_EQ(used->Connector, &connector);
    // Hands every record back, so the shared pool ends as full as it was.
    for (TVEXOCommand* command : taken)
        ReturnCommandToPool(command);
}

// Numbers must still come out with a decimal point while the German local format is active.
TEST_F(ClientQueueTest, ReadAndSetTextsUseTheTransportFormat) {
    const TGermanLocalFormat german;
    TRecordingConnector queue(&instrument, false);  // never seizes, so the commands stay queued
    struct Case {
        const char* name;
        std::function<TVEXOCommand*()> make;
        QString contents;
        TCommandKind kind;
        QString setParam;
        QString setValue;
        QString getParam;
    };
    // SetParam is upper-cased while Contents keeps the given case. A double gets a second blank
    // and two decimals, so 2.5 becomes " 2.50" and -12.5 becomes " -12.50". Free text keeps kind
    // ckUnknown and fills no parameter field.
    const Case cases[] = {
        {"read", [&] { return queue.ReadCommand("TEMP", ckReadTemp); }, "READ TEMP", ckReadTemp, "", "",
         "TEMP"},
        {"set keeps the case it was given",
         [&] { return queue.SetCommand("Amp_Gain", "100M 5", ckSetGain, 0); }, "SET Amp_Gain 100M 5",
         ckSetGain, "AMP_GAIN", "100M 5", ""},
        {"set of an integer", [&] { return queue.SetCommand("AVERAGING", 4, ckSet, 0); }, "SET AVERAGING 4",
         ckSet, "AVERAGING", "4", ""},
        {"set of a double has two blanks",
         [&] { return queue.SetCommandDouble("SEM_VOLTAGE", 2.5, ckSetSEM, 0); }, "SET SEM_VOLTAGE  2.50",
         ckSetSEM, "SEM_VOLTAGE", " 2.50", ""},
        {"lens", [&] { return queue.SetLensCommand("FOCUS", -12.5); }, "SET FOCUS  -12.50", ckSetLens,
         "FOCUS", " -12.50", ""},
        {"free text", [&] { return queue.SendCommand("read fat", 30); }, "read fat", ckUnknown, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVEXOCommand* command = c.make();
        EXPECT_EQ(command->Contents, c.contents);
        EXPECT_EQ(command->Kind, c.kind);
        EXPECT_EQ(command->SetParam, c.setParam);
        EXPECT_EQ(command->SetValue, c.setValue);
        EXPECT_EQ(command->GetParam, c.getParam);
        EXPECT_EQ(command->Timeout, 30);
        EXPECT_EQ(command->Flags, 0);
        // Each new command is appended at the tail of the queue.
        EXPECT_EQ(queue.Commands->Items(queue.Commands->Count() - 1), command);
    }
    // The ADC input text "3" is also stored as the integer ADCInput.
    EXPECT_EQ(queue.SetCommand("ADC_INPUT", "3", ckSetADCInput, 0)->ADCInput, 3);
    // Because this connector never seizes, nothing reaches the instrument.
    EXPECT_TRUE(instrument.Sent.isEmpty());
}

// A connector built without an instrument shows one message, throws EAbort and queues nothing.
TEST_F(ClientQueueTest, QueuingWithoutInstrumentWarnsAndAbortsSilently) {
    TRecordingConnector lonely;
    EXPECT_THROW(lonely.SendCommand("READ TEMP", 30), EAbort);
    EXPECT_EQ(hooks.Texts(urMessageDialog), QStringList{"Instrument not assigned!"});
    EXPECT_EQ(lonely.Commands->Count(), 0);
}

TEST_F(ClientQueueTest, AbortAllSparesImmuneCommandsOnceBehindAStreamingScan) {
    TVEXOCommand* scan = connector.StartASCAN(1, 100, 0.1, 0);
    // The OK reply starts the scan, and it stays the instrument's current command instead of
    // completing.
    instrument.Reply("OK");  // the scan runs and stays current
    ASSERT_EQ(instrument.CurrentCommand(), scan);
    // Only commands queued while ImmunityToAbort is set carry the mark. The flag is cleared before
    // the RF temperature read, so that read stays plain.
    connector.ImmunityToAbort = true;
    TVEXOCommand* immune = connector.ReadTemperature();
    connector.ImmunityToAbort = false;
    TVEXOCommand* plain = connector.ReadRFTemperature();

    // The first abort pools only the plain read. The scan ahead of it and the immune read stay
    // queued, and the read's immunity is used up.
    connector.AbortAll();
    EXPECT_TRUE(plain->InPool());
    ASSERT_EQ(connector.Commands->Count(), 2);
    EXPECT_EQ(connector.Commands->Items(0), scan);
    EXPECT_EQ(connector.Commands->Items(1), immune);
    EXPECT_FALSE(immune->ImmuneToAbort);
    EXPECT_EQ(instrument.CurrentCommand(), scan);

    // With the immunity spent, a second abort empties the queue and drops the current scan. It
    // leaves the instrument idle and releases the connector.
    connector.AbortAll();
    EXPECT_EQ(connector.Commands->Count(), 0);
    EXPECT_TRUE(immune->InPool());
    EXPECT_TRUE(scan->InPool());
    EXPECT_EQ(instrument.CurrentCommand(), nullptr);
    EXPECT_FALSE(instrument.Busy());
    EXPECT_FALSE(connector.Seized());

    connector.StopASCAN();  // goes out at once, with the next identifier
    EXPECT_EQ(instrument.Sent.last(), "2:STOP");
}

TEST_F(ClientQueueTest, AbortAllReleasesAConnectorStillWaitingToSeize) {
    connector.ReadTemperature();  // in flight: the instrument is busy
    // A second connector on the busy instrument cannot seize it, so its read waits in the
    // instrument's seize list.
    TRecordingConnector waiting(&instrument);
    waiting.ReadID();
    ASSERT_TRUE(waiting.Seizing);
    ASSERT_TRUE(instrument.SeizeList().Contains(&waiting));

    // Aborting takes the waiting connector off the seize list and calls Released exactly once. The
    // later reply to the first read then sends nothing on its behalf.
    waiting.AbortAll();
    EXPECT_FALSE(waiting.Seizing);
    EXPECT_FALSE(instrument.SeizeList().Contains(&waiting));
    EXPECT_EQ(waiting.ReleasedCalls, 1);
    instrument.Reply("21.5");
    EXPECT_EQ(instrument.SentCommands(), QStringList{"READ TEMP"});
}

TEST_F(ClientQueueTest, ABatchHoldsTheDispatchOfAnIdleSeizedConnector) {
    // This holder does not auto-seize and seizes by hand. While the batch is open nothing is sent.
    // After EndBatch the queued commands go out one per OK reply, and the holder keeps the
    // instrument once the queue is empty.
    TRecordingConnector holder(&instrument, false);
    holder.Seize();
    ASSERT_TRUE(holder.Seized());
    holder.StartBatch();
    holder.SetAveraging(2);
    holder.SetCommand("UNITS", "AMPS", ckSetUnits, 0);
    EXPECT_TRUE(instrument.Sent.isEmpty());
    holder.EndBatch();
    EXPECT_EQ(instrument.SentCommands(), QStringList{"SET AVERAGING 2"});
    instrument.Reply("OK");
    EXPECT_EQ(instrument.SentCommands(), (QStringList{"SET AVERAGING 2", "SET UNITS AMPS"}));
    instrument.Reply("OK");
    EXPECT_TRUE(holder.Seized()) << "a connector that does not auto-seize keeps the instrument";
}

TEST_F(ClientQueueTest, WaitForReturnsWhenTheQueueRunsEmpty) {
    connector.WaitFor(false);  // idle: at once
    EXPECT_TRUE(hooks.Texts(urWait).isEmpty());

    // Answering every command with OK lets the queue drain while WaitFor runs.
    instrument.Responder = [](const QString&) { return QStringLiteral("OK"); };
    connector.ReadTemperature();
    connector.ReadRFTemperature();
    connector.WaitFor(true, "Connecting...");
    EXPECT_FALSE(connector.WaitAborted);
    EXPECT_EQ(connector.Commands->Count(), 0);
    // The wait form is shown once with the given text and closed once, and ModalWaitForm is back
    // at zero.
    EXPECT_EQ(hooks.Texts(urWait), QStringList{"Connecting..."});
    EXPECT_EQ(hooks.Texts(urWaitClosed).size(), 1);
    EXPECT_EQ(connector.ModalWaitForm, 0);
}

TEST_F(ClientQueueTest, AnAbortedWaitLeavesTheQueueAsItIs) {
    // The recorded answer aborts the wait. No responder is set, so the two reads never complete:
    // both stay queued and no wait form is left open.
    hooks.WaitAbortAnswers.Queue.push_back(true);
    connector.ReadTemperature();
    connector.ReadRFTemperature();
    connector.WaitFor(true, "Attempting to read settings from the instrument.");
    EXPECT_TRUE(connector.WaitAborted);
    EXPECT_EQ(connector.Commands->Count(), 2);
    EXPECT_TRUE(hooks.OpenWaits().isEmpty());
}

TEST_F(ClientQueueTest, AFailedCommandRecordsItsErrorAndAbortsTheRestOfItsQueue) {
    TVEXOCommand* first = connector.ReadTemperature();
    TVEXOCommand* second = connector.ReadRFTemperature();
    TVEXOCommand* third = connector.ReadEmission();
    // A reply beginning with "!" fails the first read. The connector records one failed completion
    // and keeps the full reply as its LastError, while the instrument's error drops the leading
    // "!".
    instrument.Reply("!Error: unknown command");
    ASSERT_EQ(connector.Own.size(), 1);
    EXPECT_FALSE(connector.Own[0].OK);
    EXPECT_EQ(connector.Own[0].Response, "!Error: unknown command");
    EXPECT_EQ(connector.LastError, "!Error: unknown command");
    EXPECT_EQ(instrument.LastError(), "Error: unknown command");
    // The rest of the queue is pooled unsent, and the connector is released.
    EXPECT_EQ(connector.Commands->Count(), 0);
    EXPECT_TRUE(first->InPool());
    EXPECT_TRUE(second->InPool());
    EXPECT_TRUE(third->InPool());
    EXPECT_EQ(instrument.Sent.size(), 1);
    EXPECT_FALSE(connector.Seized());
}

TEST_F(ClientQueueTest, AFailedScanQueuesStopRightBehindItWhenItsConnectorIsImmune) {
    connector.ImmunityToAbort = true;
    connector.StartASCAN(10, 50, 0.1, 0);
    connector.ReadTemperature();
    // With the connector immune, the failed scan's "stop" is queued ahead of the pending READ
    // TEMP. The read goes out only after the stop is answered.
    instrument.Reply("!failed");
    EXPECT_EQ(instrument.SentCommands(), (QStringList{"ASCAN 10.000 50.000 0.100 0", "stop"}));
    instrument.Reply("OK");
    EXPECT_EQ(instrument.SentCommands().last(), "READ TEMP");
}
