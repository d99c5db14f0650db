// The one interface through which the non-visual layers (engine, client, data) ask something of
// the user: message boxes and questions, timed dialogs, the radio choice, wait windows, progress,
// the engine's PROMPT, the save dialog and the busy cursor. The application installs a widget
// implementation at start; tests and the command-line tool install THeadlessUiHooks, which
// answers from a script and records every question with its exact text.
#pragma once

#include <initializer_list>

#include <QList>
#include <QString>
#include <QStringList>

// Message dialog kinds and buttons, with the ordinals the system uses.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// A set of buttons.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn b : buttons) {
            Include(b);
        }
    }
    constexpr bool Contains(TMsgDlgBtn button) const { return (FBits & Bit(button)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr TMsgDlgButtons& Include(TMsgDlgBtn button) {
        FBits |= Bit(button);
        return *this;
    }
    constexpr TMsgDlgButtons& Exclude(TMsgDlgBtn button) {
        FBits &= ~Bit(button);
        return *this;
    }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr unsigned Bit(TMsgDlgBtn button) { return 1U << unsigned(button); }
    unsigned FBits = 0;
};

inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The value a dialog closes with.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrTryAgain = 10;
inline constexpr TModalResult mrContinue = 11;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

// What pressing the button returns; the Help button closes nothing and gives mrNone.
TModalResult ModalResultOf(TMsgDlgBtn button);

// The picture a wait window shows: what the instrument is busy with.
enum TWaitPicture { wpCommunication, wpFilament, wpNoise };

// Identifies one wait window from ShowWait to CloseWait.
using TWaitHandle = int;

enum TUiSound { usWarning, usOK };

// One entry of a file dialog's type list: "PNG image" and "*.png" ("*.jpg;*.jpeg" for several).
struct TFileFilter {
    QString Name;
    QString Pattern;
};

// The system's filter text "Name|*.ext|Name|*.ext" as a list.
QList<TFileFilter> ParseFileFilter(const QString& filter);

// A save dialog's settings and, once confirmed, its outcome.
struct TSaveDialog {
    QString Title;
    QList<TFileFilter> Filters;
    int FilterIndex = 0;  // the selected filter, counted from 0; -1 for none
    QString FileName;     // in: the proposed name; out: the chosen one
    QString InitialDir;
    bool OverwritePrompt = false;  // ask before an existing file is replaced
};

class TUiHooks {
public:
    virtual ~TUiHooks() = default;

    // Message boxes. Layers call the routines further below (ShowWarning, AskYesNo,
    // MessageDialog, TimedMessageDialog, ExecuteSaveDialog), which add the sounds, the count of
    // open boxes and the system's rules, and then call these.
    // A plain message box with an OK button.
    virtual void WarningBox(const QString& text) = 0;
    // A Yes/No question with the information icon, owned by the active window and titled with the
    // application title; true only for Yes.
    virtual bool YesNoBox(const QString& text) = 0;
    virtual TModalResult MessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                          int helpContext) = 0;
    // A message dialog that closes itself: under the buttons a label shows
    // Format(countdownFormat, [seconds left]) from `seconds` down to 1; at 0 the dialog closes with
    // timeoutResult.
    virtual TModalResult TimedMessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                               TModalResult timeoutResult, const QString& countdownFormat,
                                               int seconds) = 0;
    // The platform's save dialog. On confirmation sets FileName and FilterIndex and returns true.
    virtual bool SaveFileDialog(TSaveDialog& dialog) = 0;

    // One of several options, `defaultIndex` preselected. With timeoutSeconds > 0 the dialog
    // counts down and closes by itself unless the user shows activity. Returns the index selected
    // when it closes, however it closes.
    virtual int RadioChoice(const QString& caption, const QString& info, const QStringList& choices,
                            int defaultIndex, int timeoutSeconds) = 0;

    // A window telling the user the instrument is busy. A progress bar runs from 0 to
    // durationSeconds when that is above 0. A modal wait blocks the other windows (without blocking
    // the caller, who keeps processing events) and offers an "Abort" button; WaitAborted tells
    // whether it was pressed. Every ShowWait opens a window of its own.
    virtual TWaitHandle ShowWait(const QString& text, int durationSeconds, TWaitPicture picture,
                                 bool modal) = 0;
    // Shows a status line; a position other than 0 sets the bar to position of 100.
    virtual void SetWaitProgress(TWaitHandle wait, const QString& status, int position) = 0;
    virtual bool WaitAborted(TWaitHandle wait) = 0;
    virtual void CloseWait(TWaitHandle wait) = 0;

    // Progress of a long file operation (writing or reading a large study).
    virtual void ShowProgress(const QString& text, int percent) = 0;
    virtual void HideProgress() = 0;

    // The engine's PROMPT command: shows the text to the operator in a message box.
    virtual void Prompt(const QString& text) = 0;

    // SetBusyCursor(true) shows the busy cursor (calling it again changes nothing), false
    // restores the normal one. BusyCursorShown tells whether the busy cursor set here is still the
    // one showing, or someone else has changed the cursor since.
    virtual void SetBusyCursor(bool busy) = 0;
    virtual bool BusyCursorShown() const = 0;

    // The system's sounds before a box; silent unless an implementation plays them.
    virtual void PlaySound(TUiSound /*sound*/) {}
};

// The hooks in use. Until an implementation is installed, a silent headless one answers
// (No, the closing button, the preselected entry, cancel) and keeps no record.
TUiHooks& UiHooks();
// Installs `hooks` (not owned; nullptr reinstates the silent default) and returns the previous.
TUiHooks* SetUiHooks(TUiHooks* hooks);

// Installs hooks for the lifetime of the object and then reinstates the previous ones.
class TScopedUiHooks {
public:
    explicit TScopedUiHooks(TUiHooks& hooks)
        : FPrevious(SetUiHooks(&hooks)) {}
    ~TScopedUiHooks() { SetUiHooks(FPrevious); }
    TScopedUiHooks(const TScopedUiHooks&) = delete;
    TScopedUiHooks& operator=(const TScopedUiHooks&) = delete;

private:
    TUiHooks* FPrevious;
};

// ---- The system's message routines ----

// Warning sound, then a plain box with the text.
void ShowWarning(const QString& text);
// Warning sound, then a Yes/No question; true only for Yes.
bool AskYesNo(const QString& text);
// Warning sound, then the standard message dialog; returns the modal result.
TModalResult MessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                           int helpContext = 0);
// How many message boxes are showing now, so automatic actions can tell that the user is being
// asked something.
int OpenMessageBoxCount();

// Runs the save dialog. When confirmed with a filter selected whose pattern names an extension
// (the text after the leading "*" up to the first ";") that differs from the chosen name's own
// (compared in lower case), the extension is appended: scan.txt with "*.png" becomes
// scan.txt.png, scan.PNG stays. When the name was changed so, the overwrite prompt is on and a file
// of that name exists, the answer to "%s already exists.\r\nDo you want to replace it?" is the
// result; otherwise whether the dialog was confirmed.
bool ExecuteSaveDialog(TSaveDialog& dialog);

// Shows the text as a warning (OK, and Help when a help context is given), then ends the
// current operation with the silent abort (EAbort).
[[noreturn]] void WarnAndAbort(const QString& text, int helpContext = 0);

// A nesting count: the first BusyCursorOn shows the busy cursor, the matching last
// BusyCursorOff restores the normal one. When someone else changed the cursor while the count
// is above one, the count restarts at one.
void BusyCursorOn();
void BusyCursorOff();
int BusyCursorCount();

// BusyCursorOn for the lifetime of the object.
class TBusyCursor {
public:
    TBusyCursor() { BusyCursorOn(); }
    ~TBusyCursor() { BusyCursorOff(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// A message dialog that closes itself with timeoutResult after `seconds`, counting down with
// countdownFormat (callers pass "Closing in %d seconds").
TModalResult TimedMessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                TModalResult timeoutResult, const QString& countdownFormat, int seconds);
// OK sound, then a timed warning with one OK button; closing by time gives mrCancel.
TModalResult TimedWarning(const QString& text, int seconds, const QString& countdownFormat);
