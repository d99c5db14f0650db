// Headless UI hooks for tests and the command-line tool: every question is answered from a
// script (or a safe default) and recorded with its exact text, so tests can assert on what the
// user would have seen.
#pragma once

#include <deque>
#include <map>
#include <optional>

#include "foundation/UiHooks.h"

enum TUiRequestKind {
    urWarning,
    urYesNo,
    urMessageDialog,
    urTimedMessageDialog,
    urSaveDialog,
    urRadioChoice,
    urWait,
    urWaitProgress,
    urWaitClosed,
    urProgress,
    urProgressHidden,
    urPrompt,
};

// One thing the user was shown or asked.
struct TUiRequest {
    TUiRequestKind Kind = urWarning;
    QString Text;                 // the message, question, wait text, status or progress text
    TMsgDlgType Type = mtCustom;  // message dialogs
    TMsgDlgButtons Buttons;       // message dialogs
    int Value = 0;                // help context; seconds; default index; wait handle; position or percent
    QString Detail;               // countdown format; radio caption; save dialog title
    QStringList Options;          // radio choices
};

// Answers given in order; when none is left, `Default` if set, else the kind's own default.
template <typename T>
struct TScriptedAnswers {
    std::deque<T> Queue;
    std::optional<T> Default;

    T Next(const T& fallback) {
        if (Queue.empty()) {
            return Default ? *Default : fallback;
        }
        T answer = std::move(Queue.front());
        Queue.pop_front();
        return answer;
    }
};

// What the user does in a save dialog: confirm a name and a filter, or cancel.
struct TSaveAnswer {
    bool Confirmed = true;
    QString FileName;
    int FilterIndex = 0;
};

class THeadlessUiHooks : public TUiHooks {
public:
    // Without an answer: No.
    TScriptedAnswers<bool> YesNoAnswers;
    // Without an answer: as if the box were closed: Cancel, else No, else OK, else the first button.
    TScriptedAnswers<TModalResult> DialogAnswers;
    // Without an answer: the timeout result.
    TScriptedAnswers<TModalResult> TimedDialogAnswers;
    // Without an answer: the preselected index.
    TScriptedAnswers<int> RadioAnswers;
    // Without an answer: cancelled.
    TScriptedAnswers<TSaveAnswer> SaveAnswers;
    // Taken by each modal ShowWait: whether the user presses "Abort". Without an answer: no.
    TScriptedAnswers<bool> WaitAbortAnswers;

    // Whether requests are recorded (the silent default of UiHooks() records nothing).
    bool Recording = true;

    const QList<TUiRequest>& Requests() const { return FRequests; }
    // The texts of the recorded requests of one kind, in order.
    QStringList Texts(TUiRequestKind kind) const;
    void ClearRequests() { FRequests.clear(); }

    // The texts of the wait windows that are open now, oldest first.
    QStringList OpenWaits() const;
    // Simulates other code changing the cursor behind the busy-cursor count.
    void ChangeCursorElsewhere() { FBusyCursor = false; }

    void WarningBox(const QString& text) override;
    bool YesNoBox(const QString& text) override;
    TModalResult MessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                  int helpContext) override;
    TModalResult TimedMessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                       TModalResult timeoutResult, const QString& countdownFormat,
                                       int seconds) override;
    bool SaveFileDialog(TSaveDialog& dialog) override;
    int RadioChoice(const QString& caption, const QString& info, const QStringList& choices, int defaultIndex,
                    int timeoutSeconds) override;
    TWaitHandle ShowWait(const QString& text, int durationSeconds, TWaitPicture picture, bool modal) override;
    void SetWaitProgress(TWaitHandle wait, const QString& status, int position) override;
    bool WaitAborted(TWaitHandle wait) override;
    void CloseWait(TWaitHandle wait) override;
    void ShowProgress(const QString& text, int percent) override;
    void HideProgress() override;
    void Prompt(const QString& text) override;
    void SetBusyCursor(bool busy) override { FBusyCursor = busy; }
    bool BusyCursorShown() const override { return FBusyCursor; }

private:
    struct Wait {
        QString Text;
        bool Aborted = false;
    };

    void Record(TUiRequest request);

    QList<TUiRequest> FRequests;
    std::map<TWaitHandle, Wait> FWaits;
    TWaitHandle FNextWait = 1;
    bool FBusyCursor = false;
};
