/*
 * Implements the headless hooks by adding one TUiRequest per call to a list that tests read back,
 * then answering from the matching scripted queue or a fallback of that kind. Answers are taken
 * even when Recording is off, so turning recording off never shifts which scripted answer a later
 * call gets. Wait windows live in a map from handle to text and abort flag: ShowWait fills it,
 * WaitAborted reads it and CloseWait empties it. Handles count up from 1 and are never handed out
 * twice.
 */
#include "foundation/HeadlessUiHooks.h"

namespace {

// The answer of a box nobody answers: the button that closing the box stands for.
TModalResult ClosingResult(TMsgDlgButtons buttons) {
    // Cancel wins over No, and No over OK, so a box with Cancel answers with Cancel's result and a
    // Yes/No box with No's result.
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK}) {
        if (buttons.Contains(b)) {
            return ModalResultOf(b);
        }
    }
    // Otherwise the first button in enum order from mbYes to mbClose whose result is not mrNone is
    // used; a set with none of these falls back to mrCancel.
    for (int b = mbYes; b <= mbClose; ++b) {
        if (buttons.Contains(TMsgDlgBtn(b)) && ModalResultOf(TMsgDlgBtn(b)) != mrNone) {
            return ModalResultOf(TMsgDlgBtn(b));
        }
    }
    return mrCancel;
}

}  // namespace

// Only the log depends on Recording; every caller still takes its scripted answer.
void THeadlessUiHooks::Record(TUiRequest request) {
    if (Recording) {
        FRequests.append(std::move(request));
    }
}

QStringList THeadlessUiHooks::Texts(TUiRequestKind kind) const {
    QStringList texts;
    for (const TUiRequest& r : FRequests) {
        if (r.Kind == kind) {
            texts.append(r.Text);
        }
    }
    return texts;
}

QStringList THeadlessUiHooks::OpenWaits() const {
    QStringList texts;
    for (const auto& [handle, wait] : FWaits) {
        texts.append(wait.Text);
    }
    return texts;
}

void THeadlessUiHooks::WarningBox(const QString& text) {
    Record({.Kind = urWarning, .Text = text});
}

bool THeadlessUiHooks::YesNoBox(const QString& text) {
    Record({.Kind = urYesNo, .Text = text});
    return YesNoAnswers.Next(false);
}

TModalResult THeadlessUiHooks::MessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                                int helpContext) {
    Record({.Kind = urMessageDialog, .Text = text, .Type = type, .Buttons = buttons, .Value = helpContext});
    // The closing result is worked out on every call, even when a queued answer is used instead; a
    // queued answer is returned as it is, whatever buttons the box has.
    return DialogAnswers.Next(ClosingResult(buttons));
}

TModalResult THeadlessUiHooks::TimedMessageDialogBox(const QString& text, TMsgDlgType type,
                                                     TMsgDlgButtons buttons, TModalResult timeoutResult,
                                                     const QString& countdownFormat, int seconds) {
    Record({.Kind = urTimedMessageDialog,
            .Text = text,
            .Type = type,
            .Buttons = buttons,
            .Value = seconds,
            .Detail = countdownFormat});
    return TimedDialogAnswers.Next(timeoutResult);
}

bool THeadlessUiHooks::SaveFileDialog(TSaveDialog& dialog) {
    // The request keeps the file name and filter index the caller proposed, before the scripted
    // answer overwrites them.
    Record(
        {.Kind = urSaveDialog, .Text = dialog.FileName, .Value = dialog.FilterIndex, .Detail = dialog.Title});
    const TSaveAnswer answer = SaveAnswers.Next(TSaveAnswer{.Confirmed = false});
    // On cancel the dialog's fields stay as the caller set them.
    if (!answer.Confirmed) {
        return false;
    }
    dialog.FileName = answer.FileName;
    dialog.FilterIndex = answer.FilterIndex;
    return true;
}

int THeadlessUiHooks::RadioChoice(const QString& caption, const QString& info, const QStringList& choices,
                                  int defaultIndex, int timeoutSeconds) {
    Record(
        {.Kind = urRadioChoice, .Text = info, .Value = defaultIndex, .Detail = caption, .Options = choices});
    Q_UNUSED(timeoutSeconds);
    // The returned index is not checked against the number of choices.
    return RadioAnswers.Next(defaultIndex);
}

TWaitHandle THeadlessUiHooks::ShowWait(const QString& text, int durationSeconds, TWaitPicture picture,
                                       bool modal) {
    Q_UNUSED(durationSeconds);
    Q_UNUSED(picture);
    const TWaitHandle handle = FNextWait++;
    // The abort answer is taken only for a modal wait, because && skips Next otherwise; non-modal
    // waits never take from WaitAbortAnswers and always read as not aborted.
    FWaits[handle] = Wait{text, modal && WaitAbortAnswers.Next(false)};
    Record({.Kind = urWait, .Text = text, .Value = handle});
    return handle;
}

void THeadlessUiHooks::SetWaitProgress(TWaitHandle wait, const QString& status, int position) {
    // The handle is ignored, so progress is recorded even for a closed or unknown wait.
    Q_UNUSED(wait);
    Record({.Kind = urWaitProgress, .Text = status, .Value = position});
}

bool THeadlessUiHooks::WaitAborted(TWaitHandle wait) {
    const auto it = FWaits.find(wait);
    // An unknown or already closed handle reads as not aborted.
    return it != FWaits.end() && it->second.Aborted;
}

void THeadlessUiHooks::CloseWait(TWaitHandle wait) {
    const auto it = FWaits.find(wait);
    // Closing twice, or closing an unknown handle, records nothing.
    if (it == FWaits.end()) {
        return;
    }
    Record({.Kind = urWaitClosed, .Text = it->second.Text, .Value = wait});
    FWaits.erase(it);
}

void THeadlessUiHooks::ShowProgress(const QString& text, int percent) {
    Record({.Kind = urProgress, .Text = text, .Value = percent});
}

void THeadlessUiHooks::HideProgress() {
    Record({.Kind = urProgressHidden});
}

void THeadlessUiHooks::Prompt(const QString& text) {
    Record({.Kind = urPrompt, .Text = text});
}
