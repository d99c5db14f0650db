// The command queue: where each placement operation puts a command, how a batch is split,
// the start-up list's progress, and STOP acting the moment it is queued.
#include <memory>

#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "tests/engine/EngineRig.h"

namespace enginetest {
namespace {

// Gives column 0's display text for each command, in queue order, so that a test can compare the
// whole queue order in one check.
QStringList Texts(const TVexoCommands& queue) {
    QStringList texts;
    for (int i = 0; i < queue.Count(); ++i) {
        texts.append(queue.GetItemText(i, 0));
    }
    return texts;
}

class QueueTest : public ::testing::Test {
protected:
    TEngineRig Rig;
    // Binds to the queue owned by Rig's engine. This only works because Rig is declared first:
    // members are built in declaration order.
    TVexoCommands& Queue = Rig.Engine->Commands();
};

// Trace: A, C; then B before C gives A B C; D after C gives A B C D; E after the last gives A B C
// D E; A1 and A2 before A give A1 A2 A B C D E.
TEST_F(QueueTest, PlacementOperationsPutCommandsWhereTheySay) {
    TVexoCommand* a = Queue.AddCommand(QStringLiteral("A"));
    TVexoCommand* c = Queue.AddCommand(QStringLiteral("C"));
    Queue.AddCommandBefore(QStringLiteral("B"), c);
    Queue.AddCommandAfter(QStringLiteral("D"), c);  // c is not last: directly behind it
    Queue.AddCommandAfter(QStringLiteral("E"), Queue.LastCommand());
    Queue.AddCommandsBefore({QStringLiteral("A1"), QStringLiteral("A2")}, a);
    // With this argument list, X lands at index 2, between A2 and A, rather than at the end.
    Queue.AddCommand(QStringLiteral("X"), 0, 2, -1, nullptr, false, 0);
    EXPECT_EQ(Texts(Queue), (QStringList{"A1", "A2", "X", "A", "B", "C", "D", "E"}));
    EXPECT_EQ(Queue.Next()->FullCommand, QStringLiteral("A1"));
    EXPECT_EQ(Queue.LastCommand()->FullCommand, QStringLiteral("E"));
}

TEST_F(QueueTest, NewCommandsStartWithTheSystemDefaults) {
    Queue.AutoRange = true;
    // AutoRange is set on the queue first, so the new command must pick it up. The other fields
    // must show their fixed defaults.
    const TClientHandle client = Rig.Engine->ClientHandle();
    TVexoCommand* command = Queue.AddCommand(QStringLiteral("READ TEMP"), 42, client);
    EXPECT_EQ(command->ClientID, 42);
    EXPECT_EQ(command->Socket, client);
    EXPECT_EQ(command->CommandType, -1);
    EXPECT_EQ(command->VexoCommandType, -1);
    EXPECT_EQ(command->Timeout, 5);
    EXPECT_EQ(command->Channel, 1);
    EXPECT_EQ(command->RepeatCount, 1);
    EXPECT_EQ(command->Retries, 0);
    EXPECT_TRUE(command->AutoRange);
    EXPECT_EQ(command->State, csPending);
    EXPECT_FALSE(command->Resolved);
}

TEST_F(QueueTest, ChildrenKnowTheirParentAndInheritNoProcessing) {
    TVexoCommand* parent = Queue.AddCommand(QStringLiteral("READ ELECTROMETER"));
    parent->NoProcessing = true;
    // The child added by text does not copy the parent's NoProcessing, but the child added by
    // opcode does. Both go in front of the parent, which moves the parent to index 2.
    TVexoCommand* byText = Queue.AddChildCommandBefore(QStringLiteral("SET MASS 4"), parent);
    TVexoCommand* byCode = Queue.AddChildCommandBefore(vexo::opReadADC, parent);
    EXPECT_EQ(byText->Parent, parent);
    EXPECT_FALSE(byText->NoProcessing);
    EXPECT_EQ(byCode->Parent, parent);
    EXPECT_TRUE(byCode->NoProcessing);
    EXPECT_EQ(Queue.IndexOf(parent), 2);
}

TEST_F(QueueTest, StartUpListGoesToTheTopInOrderWithRisingProgress) {
    Queue.AddCommand(QStringLiteral("READ ID"), 7, Rig.Engine->ClientHandle());
    QStringList texts;
    for (int i = 1; i <= 11; ++i) {
        texts.append(QStringLiteral("T%1").arg(i));
    }
    Queue.AddCommandsToTop(texts, QStringLiteral("Connecting to instrument"));
    ASSERT_EQ(Queue.Count(), 12);
    // Progress is (i + 1) * 100 / 11, truncated: 100 / 11 gives 9, 1000 / 11 gives 90, and only
    // the last reaches exactly 100.
    const int expected[] = {9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 100};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(Queue.Items(i)->FullCommand, texts.at(i));
        EXPECT_EQ(Queue.Items(i)->Progress, expected[i]);
        EXPECT_EQ(Queue.Items(i)->ProgressInfo, QStringLiteral("Connecting to instrument"));
    }
    // The command queued before the list sits behind all eleven start-up commands.
    EXPECT_EQ(Queue.Items(11)->FullCommand, QStringLiteral("READ ID"));
}

TEST_F(QueueTest, BatchPartsRunInOrderAndOnlyTheLastCarriesTheClient) {
    const TClientHandle client = Rig.Engine->ClientHandle();
    // The 0x1C character separates the parts of a batch. The surrounding spaces on "  READ TEMP"
    // and "READ TIME " are trimmed off each part.
    const QChar fs(0x1C);
    EXPECT_EQ(Queue.AddCommand(QStringLiteral("READ ID") + fs + QStringLiteral("  READ TEMP") + fs +
                                   QStringLiteral("READ TIME "),
                               3, client),
              nullptr);
    // A batch returns nullptr instead of a command, so its parts are checked through the queue.
    ASSERT_EQ(Queue.Count(), 3);
    EXPECT_EQ(Texts(Queue), (QStringList{"READ ID", "READ TEMP", "READ TIME"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Queue.Items(i)->ClientID, 3);
        EXPECT_EQ(Queue.Items(i)->InBatch, i < 2);
        EXPECT_EQ(Queue.Items(i)->BatchEnd, i == 2);
        EXPECT_EQ(Queue.Items(i)->Socket, i == 2 ? client : nullptr);
    }
}

TEST_F(QueueTest, StopTakesEffectTheMomentItIsQueued) {
    const TClientHandle client = Rig.Engine->ClientHandle();
    TVexoCommand* running = Queue.AddCommand(QStringLiteral("ASCAN 1 10 1"), 1, client);
    Queue.AddCommand(QStringLiteral("READ TEMP"));
    Queue.AddCommand(QStringLiteral("READ ID"), 2, client);
    TVexoCommand* stop = Queue.AddCommand(QStringLiteral("stop"), 3, client);
    // Queuing "stop" removes the waiting READ TEMP and READ ID. The running scan stays but loses
    // its client socket, and STOP keeps the client and is already resolved.
    EXPECT_EQ(Texts(Queue), (QStringList{"ASCAN 1 10 1", "stop"}));
    EXPECT_EQ(running->Socket, nullptr);
    EXPECT_EQ(stop->Socket, client);
    EXPECT_TRUE(stop->Resolved);
    EXPECT_TRUE(Queue.AScanStopped);
    EXPECT_TRUE(Rig.Engine->Readings().IgnoreAveraging);
    // Only the exact text acts at once.
    Queue.AddCommand(QStringLiteral("STOP now"));
    EXPECT_EQ(Queue.Count(), 3);
}

TEST_F(QueueTest, DefaultRetriesStayWithinOneToTwenty) {
    // Before any set, the value is 0. The setter clamps: 0 becomes 1 and 99 becomes 20.
    EXPECT_EQ(Queue.DefaultRetries(), 0);
    Queue.SetDefaultRetries(0);
    EXPECT_EQ(Queue.DefaultRetries(), 1);
    Queue.SetDefaultRetries(99);
    EXPECT_EQ(Queue.DefaultRetries(), 20);
}

TEST_F(QueueTest, DisplayTextNamesEngineStepsByCodeAndOpcode) {
    TVexoCommand* step = Queue.AddCommand(vexo::ecReadSegment);
    step->VexoCommandType = vexo::opReadMemBlock;
    TVexoCommand* text = Queue.AddCommand(QStringLiteral("READ TEMP"));
    text->Attempt = 2;
    // An engine step shows its code, a slash and its opcode name. A text command shows its attempt
    // number once Attempt is set.
    EXPECT_EQ(Queue.GetItemText(0, 0), QStringLiteral("303/ReadMemBlock"));
    EXPECT_EQ(Queue.GetItemText(1, 0), QStringLiteral("READ TEMP (attempt: #2)"));
}

// A queue that still refers to a command another list has already freed must free the rest
// and end quietly: an error leaving a destructor would end the program.
TEST(VexoCommandsList, DestroyingAQueueWithACommandFreedElsewhereFreesTheRest) {
    auto queue = std::make_unique<TVexoCommands>();
    TVexoCommands other;
    auto* shared = new TVexoCommand();
    other.Add(shared);
    queue->Add(new TVexoCommand());
    queue->Add(shared);
    queue->Add(new TVexoCommand());
    // Frees shared while the queue still lists it as its second item, so Count stays 3.
    other.Delete(0);
    ASSERT_EQ(queue->Count(), 3);
    // Destroying the queue must neither throw nor stop at the dangling item.
    EXPECT_NO_THROW(queue.reset());
}

}  // namespace
}  // namespace enginetest
