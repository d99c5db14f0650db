/*
 * Tests ProcessEventsUntil, which keeps delivering Qt events until a condition holds or the
 * timeout in milliseconds passes, and reports whether the condition held.
 */
#include "foundation/EventWait.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

TEST(EventWait, DeliversEventsUntilTheConditionHolds) {
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return fired; }, 10000));
}

TEST(EventWait, GivesUpWhenTheTimeoutPassesFirst) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ProcessEventsUntil([] { return false; }, 30));
    EXPECT_GE(clock.elapsed(), 30);
}

TEST(EventWait, AConditionThatAlreadyHoldsNeedsNoWait) {
    // A zero timeout still succeeds, so the condition is tested before any waiting is done.
    EXPECT_TRUE(ProcessEventsUntil([] { return true; }, 0));
}
