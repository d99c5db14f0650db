// The small windows and the user interface hooks with widgets: overlapping waits, the wait's
// progress by elapsed seconds, the radio dialog's countdown and what stops it, the log window,
// and the message boxes answered on screen.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/LogForm.h"
#include "app/QtUiHooks.h"
#include "app/RadioDialogForm.h"
#include "app/WaitForm.h"
#include "app/dtDialog.h"
#include "tests/support/EventLoop.h"

namespace {

// Replaces the wait windows' clock for one test.
class TFakeWaitClock {
public:
    // Saves the clock in use and installs one that returns Now. The destructor puts the saved
    // clock back, so later tests see the real one. Now is in milliseconds, as the bar test shows:
    // 30'000 elapsed reads as 30 seconds.
    TFakeWaitClock()
        : FPrevious(TformWait::Clock) {
        TformWait::Clock = [this] { return Now; };
    }
    ~TFakeWaitClock() { TformWait::Clock = FPrevious; }
    qint64 Now = 1'000'000;

private:
    std::function<qint64()> FPrevious;
};

// Presses the button of the message box that shows up next.
void AnswerNextBox(QMessageBox::StandardButton button) {
    // The question that follows blocks inside its own modal loop, so the answer is queued first.
    // It runs once that loop processes events, waits until a message box is the active modal
    // widget, then clicks the requested button.
    QTimer::singleShot(0, [button] {
        testsupport::WaitUntil(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; });
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(button)->click();
    });
}

}  // namespace

// Each handle maps to its own window. The wait shown with 0 hides its bar, while the one with 49
// shows it. Closing the first must leave the second open with its own message.
TEST(WaitWindow, OverlappingWaitsAreTwoWindowsEachWithItsOwnMessage) {
    TQtUiHooks hooks;
    const TWaitHandle first = hooks.ShowWait("Determining noise floors", 0, wpNoise, false);
    const TWaitHandle second = hooks.ShowWait("Filament pre-heating", 49, wpFilament, false);
    TformWait* firstWindow = hooks.WaitWindow(first);
    TformWait* secondWindow = hooks.WaitWindow(second);
    ASSERT_NE(firstWindow, nullptr);
    ASSERT_NE(secondWindow, nullptr);
    EXPECT_NE(firstWindow, secondWindow);
    EXPECT_TRUE(firstWindow->isVisible());
    EXPECT_FALSE(firstWindow->Bar()->isVisibleTo(firstWindow));
    EXPECT_TRUE(secondWindow->Bar()->isVisibleTo(secondWindow));

    hooks.CloseWait(first);
    // The window is not released at the moment CloseWait returns, so the test polls for it.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return hooks.WaitWindow(first) == nullptr; })) << "released";
    ASSERT_NE(hooks.WaitWindow(second), nullptr);
    EXPECT_TRUE(secondWindow->isVisible());
    EXPECT_EQ(secondWindow->Message(), "Filament pre-heating");
    hooks.CloseWait(second);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return hooks.WaitWindow(second) == nullptr; }));
}

// A modal wait shows btnAbort, and clicking it flips WaitAborted. A later progress call sets the
// bar to a 0–100 scale at 40.
TEST(WaitWindow, AModalWaitOffersAbortAndReportsIt) {
    TQtUiHooks hooks;
    const TWaitHandle wait = hooks.ShowWait(QString(), 0, wpCommunication, true);
    TformWait* window = hooks.WaitWindow(wait);
    ASSERT_NE(window, nullptr);
    auto* abort = window->findChild<QPushButton*>("btnAbort");
    ASSERT_TRUE(abort->isVisible());
    EXPECT_FALSE(hooks.WaitAborted(wait));
    abort->click();
    EXPECT_TRUE(hooks.WaitAborted(wait));
    hooks.SetWaitProgress(wait, "Reading", 40);
    EXPECT_EQ(window->Bar()->maximum(), 100);
    EXPECT_EQ(window->Bar()->value(), 40);
    hooks.CloseWait(wait);
}

TEST(WaitWindow, TheBarFollowsWholeElapsedSecondsAndStopsFull) {
    TFakeWaitClock clock;
    TformWait* window = TformWait::ShowWaitNonModal("Filament pre-heating", 30, wpFilament);
    const struct {
        qint64 Elapsed;
        int Position;
    } cases[] = {{0, 0}, {999, 0}, {29'900, 29}, {30'000, 30}, {45'000, 30}};
    const qint64 start = clock.Now;
    for (const auto& c : cases) {
        clock.Now = start + c.Elapsed;
        // Tick is called directly, so the result depends only on the fake clock and not on a
        // running timer.
        window->Tick();
        EXPECT_EQ(window->Bar()->value(), c.Position) << c.Elapsed;
        EXPECT_EQ(window->Bar()->maximum(), 30);
    }
    window->Close();
}

// With 10 ticks the dialog stays open through tick 9, when the label reads "Closing in 1 seconds".
// The tenth tick closes it as Rejected while SelectedIndex still reports the default, 1
// ("Continue").
TEST(RadioDialog, TheCountdownClosesWithTheDefaultAfterItsTicks) {
    TformRadioDialog dialog;
    dialog.Setup("Emission", "The emission current is low.", {"Retry", "Continue", "Stop"}, 1, 10);
    dialog.open();
    auto* timer = dialog.findChild<QLabel*>("labTimer");
    for (int tick = 1; tick < 10; ++tick) {
        dialog.OnTimer();
        ASSERT_TRUE(dialog.isVisible()) << tick;
    }
    EXPECT_EQ(timer->text(), "Closing in 1 seconds");
    dialog.OnTimer();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.SelectedIndex(), 1);
    EXPECT_EQ(dialog.windowTitle(), "Emission");
}

TEST(RadioDialog, MovingTheMouseOverItStopsTheCountdownForGood) {
    TformRadioDialog dialog;
    dialog.Setup("Emission", "Info", {"Retry", "Continue"}, 0, 10);
    dialog.show();
    ASSERT_TRUE(dialog.CountingDown());
    auto* choice = dialog.findChild<QRadioButton*>("choice1");
    // The move is sent straight to the choice, at local point (3,3) and its global equivalent.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), choice->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(choice, &move);
    EXPECT_FALSE(dialog.CountingDown());
    EXPECT_FALSE(dialog.findChild<QLabel*>("labTimer")->isVisible());
    choice->click();
    dialog.accept();
    EXPECT_EQ(dialog.SelectedIndex(), 1);
}

// With a single tick and nobody answering, the hook returns the default index 2.
TEST(RadioDialog, TheHookReturnsTheChoiceWhenTheTimeRunsOut) {
    TQtUiHooks hooks;
    EXPECT_EQ(hooks.RadioChoice("Caption", "Info", {"A", "B", "C"}, 2, 1), 2);
}

TEST(LogWindow, LinesShowStxAndEtxAsAngleBrackets) {
    TformLog log;
    // The literal is split after \x02 because the hex escape would otherwise swallow the following
    // "1" as a further hex digit.
    log.AddClientLine(QStringLiteral("<<< \x02"
                                     "1:25\x03"));
    log.AddEngineLine(QStringLiteral("12:00:01 \x02"
                                     "1:25\x03"));
    ASSERT_EQ(log.ClientList()->count(), 1);
    EXPECT_EQ(log.ClientList()->item(0)->text(), "<<< <1:25>");
    EXPECT_EQ(log.EngineList()->item(0)->text(), "12:00:01 <1:25>");
    EXPECT_EQ(log.windowTitle(), "Log");
}

TEST(DateTimeDialog, CarriesItsCaption) {
    TformDateTimeDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Choose date and time");
}

// Each answer is queued before its question. The count of zero afterwards shows that every box
// opened was closed again.
TEST(QtUiHooks, QuestionsAreAnsweredOnScreen) {
    TQtUiHooks hooks;
    TScopedUiHooks installed(hooks);
    AnswerNextBox(QMessageBox::Yes);
    EXPECT_TRUE(AskYesNo("Emission is on, would you like to turn it off?"));
    AnswerNextBox(QMessageBox::No);
    EXPECT_FALSE(AskYesNo("Again?"));
    AnswerNextBox(QMessageBox::Retry);
    EXPECT_EQ(MessageDialog("Connection lost", mtError, mbAbortRetryIgnore), mrRetry);
    EXPECT_EQ(OpenMessageBoxCount(), 0);
}

TEST(QtUiHooks, ATimedDialogClosesItselfWithItsTimeoutResult) {
    TQtUiHooks hooks;
    TScopedUiHooks installed(hooks);
    // Only OK is offered, yet the dialog closes on its own after one second with the timeout
    // result mrCancel.
    EXPECT_EQ(TimedMessageDialog("No reply", mtWarning, {mbOK}, mrCancel, "Closing in %d seconds", 1),
              mrCancel);
}

// The calls nest: after two Ons, the first Off leaves the wait cursor in place and only the second
// removes it.
TEST(QtUiHooks, TheBusyCursorNestsAndRestores) {
    TQtUiHooks hooks;
    TScopedUiHooks installed(hooks);
    BusyCursorOn();
    BusyCursorOn();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    BusyCursorOff();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    BusyCursorOff();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
