/*
 * Passes every user-facing request from the non-visual layers to the installed TUiHooks, or to a
 * silent headless instance when none is installed, and adds the system's rules around each call.
 * The message routines play a sound first and then keep an OpenBox alive for as long as the hook
 * call lasts, so OpenMessageBoxCount sees the box even if the call throws. ExecuteSaveDialog
 * applies the filter's extension after the hook returns and asks about overwriting again itself.
 * BusyCursorOn and BusyCursorOff keep a nesting count and re-check it against the hooks' own view
 * of the cursor. All three globals belong to the main thread.
 */
#include "foundation/UiHooks.h"

#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/HeadlessUiHooks.h"

namespace {

// Main-thread state, as the message boxes and the cursor themselves.
TUiHooks* gHooks = nullptr;
// Changed only by OpenBox and read by OpenMessageBoxCount; nested boxes add up.
int gOpenMessageBoxes = 0;
// Net depth of BusyCursorOn over BusyCursorOff calls; it never goes below zero, because
// BusyCursorOff returns early at zero.
int gBusyCursorCount = 0;

THeadlessUiHooks& SilentHooks() {
    // Built once, on the first call that finds no hooks installed; Recording is off, so it answers
    // without keeping a record.
    static THeadlessUiHooks hooks = [] {
        THeadlessUiHooks h;
        h.Recording = false;
        return h;
    }();
    return hooks;
}

// Counts a message box as open for as long as it shows, also when it is left by an exception.
class OpenBox {
public:
    OpenBox() { ++gOpenMessageBoxes; }
    ~OpenBox() { --gOpenMessageBoxes; }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

// The extension a filter pattern names: the text after the leading "*" of its first pattern.
// A wildcard extension ("*.*") names none: appending it would make a file name like "scan.*".
QString FilterExtension(const QString& pattern) {
    // Only the first pattern counts: "*.jpg;*.jpeg" gives "*.jpg" and then ".jpg". "*.*" becomes
    // ".*", which contains '*' and so names no extension; a bare "*" leaves "", which has no dot.
    QString first = pattern.section(u';', 0, 0).trimmed();
    if (first.startsWith(u'*')) {
        first.remove(0, 1);
    }
    if (!first.startsWith(u'.') || first.size() < 2 || first.contains(u'*') || first.contains(u'?')) {
        return {};
    }
    return first;
}

}  // namespace

TModalResult ModalResultOf(TMsgDlgBtn button) {
    static constexpr TModalResult kResults[] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                                mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone,  mrClose};
    // Indexed by the button's ordinal, so the table's order must follow TMsgDlgBtn; mbHelp at
    // ordinal 10 maps to mrNone.
    return kResults[button];
}

QList<TFileFilter> ParseFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QList<TFileFilter> filters;
    // Takes name/pattern pairs; an odd last part without a pattern is dropped, so "A|*.a|B" gives
    // one filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.append({parts[i], parts[i + 1]});
    }
    return filters;
}

TUiHooks& UiHooks() {
    return gHooks != nullptr ? *gHooks : SilentHooks();
}

TUiHooks* SetUiHooks(TUiHooks* hooks) {
    // Returning the previous hooks lets TScopedUiHooks reinstate them.
    TUiHooks* previous = gHooks;
    gHooks = hooks;
    return previous;
}

void ShowWarning(const QString& text) {
    // The sound plays before the box is counted as open; the count lasts until the hook returns.
    UiHooks().PlaySound(usWarning);
    const OpenBox box;
    UiHooks().WarningBox(text);
}

bool AskYesNo(const QString& text) {
    UiHooks().PlaySound(usWarning);
    const OpenBox box;
    return UiHooks().YesNoBox(text);
}

TModalResult MessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    UiHooks().PlaySound(usWarning);
    const OpenBox box;
    return UiHooks().MessageDialogBox(text, type, buttons, helpContext);
}

int OpenMessageBoxCount() {
    return gOpenMessageBoxes;
}

bool ExecuteSaveDialog(TSaveDialog& dialog) {
    if (!UiHooks().SaveFileDialog(dialog)) {
        return false;
    }
    bool renamed = false;
    // A FilterIndex of -1, or one past the list, leaves the chosen name as it is.
    if (dialog.FilterIndex >= 0 && dialog.FilterIndex < dialog.Filters.size()) {
        const QString extension = FilterExtension(dialog.Filters[dialog.FilterIndex].Pattern);
        // Prefixed with a dot to match the filter's form: scan.PNG gives ".png", which equals
        // ".png", so nothing is appended; scan.txt gives ".txt", so the name becomes scan.txt.png.
        const QString own = QStringLiteral(".") + FileExtensionLower(dialog.FileName);
        if (!extension.isEmpty() && own != extension.toLower()) {
            dialog.FileName += extension;
            renamed = true;
        }
    }
    // The platform dialog asked about the name the user typed; the name we made it is new to it.
    if (renamed && dialog.OverwritePrompt && FileExistsQuiet(dialog.FileName)) {
        // Answering No returns false as though the dialog had been cancelled, though FileName
        // already holds the lengthened name.
        return AskYesNo(
            Format(QStringLiteral("%s already exists.\r\nDo you want to replace it?"), {dialog.FileName}));
    }
    return true;
}

void WarnAndAbort(const QString& text, int helpContext) {
    // A helpContext of 0 means no Help button.
    TMsgDlgButtons buttons{mbOK};
    if (helpContext != 0) {
        buttons.Include(mbHelp);
    }
    MessageDialog(text, mtWarning, buttons, helpContext);
    // Thrown only after the box has closed; the button pressed does not matter.
    throw EAbort();
}

void BusyCursorOn() {
    TUiHooks& hooks = UiHooks();
    // If the cursor was changed elsewhere while nested, the count drops to 1. For example, a count
    // of 3 with the cursor no longer shown becomes 1; the cursor is shown again and the count ends
    // at 2.
    if (gBusyCursorCount > 1 && !hooks.BusyCursorShown()) {
        gBusyCursorCount = 1;
    }
    if (gBusyCursorCount == 0 || !hooks.BusyCursorShown()) {
        hooks.SetBusyCursor(true);
    }
    ++gBusyCursorCount;
}

void BusyCursorOff() {
    TUiHooks& hooks = UiHooks();
    if (gBusyCursorCount > 1 && !hooks.BusyCursorShown()) {
        gBusyCursorCount = 1;
    }
    // A BusyCursorOff without a matching BusyCursorOn is ignored.
    if (gBusyCursorCount == 0) {
        return;
    }
    if (--gBusyCursorCount == 0) {
        hooks.SetBusyCursor(false);
    }
}

int BusyCursorCount() {
    return gBusyCursorCount;
}

TModalResult TimedMessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                TModalResult timeoutResult, const QString& countdownFormat, int seconds) {
    // No sound is played here; TimedWarning plays its own before calling this.
    const OpenBox box;
    return UiHooks().TimedMessageDialogBox(text, type, buttons, timeoutResult, countdownFormat, seconds);
}

TModalResult TimedWarning(const QString& text, int seconds, const QString& countdownFormat) {
    UiHooks().PlaySound(usOK);
    return TimedMessageDialog(text, mtWarning, {mbOK}, mrCancel, countdownFormat, seconds);
}
