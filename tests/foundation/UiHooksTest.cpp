/*
 * Tests the functions that route dialogs, questions, busy cursors and wait windows through an
 * installed set of UI hooks. THeadlessUiHooks records each request, with its kind, text, type,
 * buttons and value. It answers from per-kind scripted queues and falls back to defaults once a
 * queue is empty. TScopedUiHooks installs a hooks object for its own lifetime, so the free
 * functions reach the test's recorder. Most tests check both the result and the recorded requests.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/HeadlessUiHooks.h"

namespace {

class UiHooksTest : public ::testing::Test {
protected:
    THeadlessUiHooks hooks;
    // Declared after hooks, so the recorder is built before it is installed and outlives its
    // installation.
    TScopedUiHooks installed{hooks};
};

}  // namespace

// The selected filter's extension is appended when the chosen name's extension differs from it.
// Extensions compare case-insensitively, a semicolon list uses its first pattern, and "*.*" or no
// selected filter (-1) keeps the name. A replace question is expected only when appending the
// extension lands on an existing file. This file is created just below.
TEST_F(UiHooksTest, ExecuteSaveDialogAppendsTheFiltersExtensionWhenTheNameLacksIt) {
    QTemporaryDir dir;
    StrToFile(QByteArray("x"), dir.filePath("scan.txt.png"));
    struct Case {
        const char* name;
        QString pattern;
        int filterIndex;
        QString chosen;
        bool overwritePrompt;
        std::optional<bool> answer;  // scripted Yes/No, when a question is expected
        QString expectedName;
        bool expectedResult;
    };
    const Case cases[] = {
        {"other extension", "*.png", 0, "scan.txt", false, {}, "scan.txt.png", true},
        {"same extension in capitals", "*.png", 0, "scan.PNG", false, {}, "scan.PNG", true},
        {"no extension, first of several", "*.csv;*.txt", 0, "scan", false, {}, "scan.csv", true},
        {"wildcard extension", "*.*", 0, "scan.bmp", false, {}, "scan.bmp", true},
        {"no filter selected", "*.png", -1, "scan.txt", true, {}, "scan.txt", true},
        {"renamed onto an existing file, No", "*.png", 0, "scan.txt", true, false, "scan.txt.png", false},
        {"renamed onto an existing file, Yes", "*.png", 0, "scan.txt", true, true, "scan.txt.png", true},
        {"existing file, name unchanged", "*.png", 0, "scan.txt.png", true, {}, "scan.txt.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorded requests so Texts only sees this case's requests; the queues are
        // refilled for each case.
        hooks.ClearRequests();
        hooks.SaveAnswers.Queue.push_back({.FileName = dir.filePath(c.chosen), .FilterIndex = c.filterIndex});
        if (c.answer) {
            hooks.YesNoAnswers.Queue.push_back(*c.answer);
        }
        TSaveDialog dialog{.Filters = {{"Some files", c.pattern}, {"Text", "*.txt"}},
                           .FileName = "proposed",
                           .OverwritePrompt = c.overwritePrompt};
        EXPECT_EQ(ExecuteSaveDialog(dialog), c.expectedResult);
        EXPECT_EQ(dialog.FileName, dir.filePath(c.expectedName));
        const QStringList expectedQuestions =
            c.answer
                ? QStringList{dir.filePath(c.expectedName) + " already exists.\r\nDo you want to replace it?"}
                : QStringList{};
        EXPECT_EQ(hooks.Texts(urYesNo), expectedQuestions);
        // The dialog was always offered the proposed name, even when the result differs.
        EXPECT_EQ(hooks.Texts(urSaveDialog), QStringList{"proposed"});
    }
}

// No save answer is queued, so the dialog counts as cancelled and the proposed name is left as it
// was.
TEST_F(UiHooksTest, CancelledSaveDialogReturnsFalseAndKeepsTheName) {
    TSaveDialog dialog{.Filters = ParseFileFilter("XML Files|*.xml|All files|*.*"), .FileName = "settings"};
    ASSERT_EQ(dialog.Filters.size(), 2);
    EXPECT_EQ(dialog.Filters[1].Pattern, "*.*");
    EXPECT_FALSE(ExecuteSaveDialog(dialog));
    EXPECT_EQ(dialog.FileName, "settings");
}

// Each call shows a warning with an OK button, adds a Help button and the help value when one is
// given, and then throws EAbort.
TEST_F(UiHooksTest, WarnAndAbortWarnsThenThrowsTheSilentAbort) {
    EXPECT_THROW(WarnAndAbort("No instruments seem to be connected via USB."), EAbort);
    EXPECT_THROW(WarnAndAbort("With help", 7), EAbort);
    ASSERT_EQ(hooks.Requests().size(), 2);
    const TUiRequest& plain = hooks.Requests()[0];
    EXPECT_EQ(plain.Kind, urMessageDialog);
    EXPECT_EQ(plain.Text, "No instruments seem to be connected via USB.");
    EXPECT_EQ(plain.Type, mtWarning);
    EXPECT_EQ(plain.Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(hooks.Requests()[1].Buttons, (TMsgDlgButtons{mbOK, mbHelp}));
    EXPECT_EQ(hooks.Requests()[1].Value, 7);
    try {
        WarnAndAbort("x");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Operation aborted");
    }
}

// A counter tracks nested On calls, and only the last Off hides the cursor. An extra Off leaves
// the counter at zero instead of going negative. ChangeCursorElsewhere simulates another part of
// the program restoring the cursor.
TEST_F(UiHooksTest, BusyCursorNestsAndRecoversWhenChangedElsewhere) {
    BusyCursorOn();
    BusyCursorOn();
    EXPECT_TRUE(hooks.BusyCursorShown());
    BusyCursorOff();
    EXPECT_TRUE(hooks.BusyCursorShown());
    BusyCursorOff();
    EXPECT_FALSE(hooks.BusyCursorShown());
    BusyCursorOff();  // unbalanced: stays at zero
    EXPECT_EQ(BusyCursorCount(), 0);

    // Someone else restored the cursor while three levels were open: the next Off ends it.
    BusyCursorOn();
    BusyCursorOn();
    BusyCursorOn();
    hooks.ChangeCursorElsewhere();
    BusyCursorOff();
    EXPECT_EQ(BusyCursorCount(), 0);

    // ... and the next On shows it again, counting from one.
    BusyCursorOn();
    BusyCursorOn();
    hooks.ChangeCursorElsewhere();
    BusyCursorOn();
    EXPECT_TRUE(hooks.BusyCursorShown());
    // After the outside change, the next On shows the cursor again, and the count here is 2.
    EXPECT_EQ(BusyCursorCount(), 2);
    {
        // TBusyCursor adds one level for its scope and removes it again on leaving, so two
        // explicit Offs remain.
        const TBusyCursor scoped;
        EXPECT_EQ(BusyCursorCount(), 3);
    }
    BusyCursorOff();
    BusyCursorOff();
    EXPECT_FALSE(hooks.BusyCursorShown());
}

// YesNoBox records the open count while the box is showing. The throwing case checks that the
// count goes back to zero when an exception leaves the box.
TEST(UiHooks, OpenMessageBoxesAreCountedWhileShownEvenWhenLeftByAnError) {
    struct Observing : THeadlessUiHooks {
        int seen = -1;
        bool YesNoBox(const QString& text) override {
            seen = OpenMessageBoxCount();
            if (text == "fail") {
                throw Exception("window system gone");
            }
            return true;
        }
    } hooks;
    const TScopedUiHooks installed(hooks);
    EXPECT_TRUE(AskYesNo("Emission is on, would you like to turn it off?"));
    EXPECT_EQ(hooks.seen, 1);
    EXPECT_THROW(AskYesNo("fail"), Exception);
    EXPECT_EQ(OpenMessageBoxCount(), 0);
}

TEST_F(UiHooksTest, UnansweredQuestionsTakeTheSafeDefaultsAndScriptsComeFirst) {
    // With nothing queued, AskYesNo answers No. A queued answer is used once, and the default
    // returns after it.
    EXPECT_FALSE(AskYesNo("q"));
    hooks.YesNoAnswers.Queue = {true};
    EXPECT_TRUE(AskYesNo("q"));
    EXPECT_FALSE(AskYesNo("q"));

    // Each pair gives the result of an unanswered dialog with those buttons.
    const std::pair<TMsgDlgButtons, TModalResult> closing[] = {
        {{mbOK}, mrOk},
        {mbOKCancel, mrCancel},
        {mbYesNo, mrNo},
        {mbYesNoCancel, mrCancel},
        {mbAbortRetryIgnore, mrAbort},
        {{mbYes, mbHelp}, mrYes},
    };
    for (const auto& [buttons, result] : closing) {
        EXPECT_EQ(MessageDialog("m", mtConfirmation, buttons), result);
    }
    hooks.DialogAnswers.Queue = {mrRetry};
    EXPECT_EQ(MessageDialog("m", mtError, mbAbortRetryIgnore), mrRetry);

    // An unanswered radio choice returns the default index passed in, here 2.
    EXPECT_EQ(hooks.RadioChoice("Choose", "info", {"a", "b", "c"}, 2, 10), 2);
    hooks.RadioAnswers.Queue = {0};
    EXPECT_EQ(hooks.RadioChoice("Choose", "info", {"a", "b", "c"}, 2, 10), 0);
}

TEST_F(UiHooksTest, TimedWarningIsAnOkWarningThatTimesOutWithCancel) {
    // TimedWarning records an OK-only warning with its seconds and countdown text. Unanswered, it
    // times out with Cancel.
    EXPECT_EQ(TimedWarning("Emission failed!\r\n\r\n!Time out", 20, "Closing in %d seconds"), mrCancel);
    hooks.TimedDialogAnswers.Queue = {mrOk};
    EXPECT_EQ(TimedMessageDialog("ID differs", mtWarning, {mbOK}, mrOk, "Closing in %d seconds", 10), mrOk);
    ASSERT_EQ(hooks.Requests().size(), 2);
    const TUiRequest& warning = hooks.Requests()[0];
    EXPECT_EQ(warning.Kind, urTimedMessageDialog);
    EXPECT_EQ(warning.Text, "Emission failed!\r\n\r\n!Time out");
    EXPECT_EQ(warning.Type, mtWarning);
    EXPECT_EQ(warning.Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(warning.Value, 20);
    EXPECT_EQ(warning.Detail, "Closing in %d seconds");
}

TEST_F(UiHooksTest, WaitWindowsAreSeparateAndReportAnAbort) {
    // Each wait window gets its own handle. The queued abort answer applies to the second window,
    // which was opened as abortable.
    const TWaitHandle noise = hooks.ShowWait("Determining noise floors", 0, wpNoise, false);
    hooks.WaitAbortAnswers.Queue = {true};
    const TWaitHandle connecting = hooks.ShowWait("Connecting...", 0, wpCommunication, true);
    EXPECT_EQ(hooks.OpenWaits(), QStringList({"Determining noise floors", "Connecting..."}));
    EXPECT_FALSE(hooks.WaitAborted(noise));
    EXPECT_TRUE(hooks.WaitAborted(connecting));
    hooks.CloseWait(noise);
    EXPECT_EQ(hooks.OpenWaits(), QStringList{"Connecting..."});
    hooks.CloseWait(connecting);
    hooks.CloseWait(connecting);  // closing twice is harmless
    EXPECT_EQ(hooks.Texts(urWaitClosed), QStringList({"Determining noise floors", "Connecting..."}));
}

// Outside the scope, UiHooks() is no longer the test's object, and AskYesNo gets No even though
// this object's default is Yes.
TEST(UiHooks, WithoutInstalledHooksQuestionsGetTheSilentDefault) {
    THeadlessUiHooks hooks;
    hooks.YesNoAnswers.Default = true;
    {
        const TScopedUiHooks installed(hooks);
        EXPECT_EQ(&UiHooks(), &hooks);
        EXPECT_TRUE(AskYesNo("q"));
    }
    EXPECT_NE(&UiHooks(), &hooks);
    EXPECT_FALSE(AskYesNo("q"));
    // The Help button has no modal result of its own.
    EXPECT_EQ(ModalResultOf(mbHelp), mrNone);
    EXPECT_EQ(ModalResultOf(mbYesToAll), mrYesToAll);
    EXPECT_EQ(ModalResultOf(mbClose), mrClose);
}
