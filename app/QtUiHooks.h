// The user interface hooks with widgets: message boxes, the self-closing message dialog, the
// save dialog, the radio dialog, the wait windows and the busy cursor. Installed by the program
// at start; tests and sorell-cli keep the headless hooks.
#pragma once

#include <map>

#include <QPointer>

#include "foundation/UiHooks.h"

class TformWait;

class TQtUiHooks : public TUiHooks {
public:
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
    void SetBusyCursor(bool busy) override;
    bool BusyCursorShown() const override;
    void PlaySound(TUiSound sound) override;

    // The wait window of a handle, nil once closed.
    TformWait* WaitWindow(TWaitHandle wait) const;

private:
    std::map<TWaitHandle, QPointer<TformWait>> FWaits;
    TWaitHandle FNextWait = 1;
    bool FBusyCursor = false;
};
