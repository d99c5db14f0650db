/*
 * Implements the widget side of the user interface hooks with Qt message boxes, the file dialog,
 * the radio dialog and the wait windows, each parented to the window active at the call. Message
 * dialogs go through TMessageBox, which turns the requested buttons into standard Qt buttons and
 * maps the one pressed back to a modal result; the timed variant drives the same box from a
 * one-second timer. Wait windows are found by integer handle in a map of guarded pointers, so a
 * handle whose window has been destroyed resolves to null.
 */
#include "app/QtUiHooks.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/RadioDialogForm.h"
#include "app/WaitForm.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Folders.h"

namespace {

QWidget* ActiveWindow() {
    return QApplication::activeWindow();
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

QString CaptionOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    default:
        return ApplicationTitle();
    }
}

struct TButtonRow {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
};

// Both mbAll and mbYesToAll map to YesToAll; the constructor adds the rows in this order.
constexpr TButtonRow ButtonRows[] = {
    {mbYes, QMessageBox::Yes},           {mbNo, QMessageBox::No},        {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel},     {mbAbort, QMessageBox::Abort},  {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},     {mbAll, QMessageBox::YesToAll}, {mbNoToAll, QMessageBox::NoToAll},
    {mbYesToAll, QMessageBox::YesToAll}, {mbHelp, QMessageBox::Help},    {mbClose, QMessageBox::Close},
};

// A message box with the system's buttons; the result is the modal result of the button pressed,
// or of the box's own closing (Cancel, else No, else OK, as the platform's dialogs do).
class TMessageBox : public QMessageBox {
public:
    TMessageBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
        : QMessageBox(IconOf(type), CaptionOf(type), text, QMessageBox::NoButton, ActiveWindow()) {
        for (const TButtonRow& row : ButtonRows) {
            // mbAll is skipped when mbYesToAll is also requested, since both would add a YesToAll
            // button.
            if (buttons.Contains(row.Button) && !(row.Button == mbAll && buttons.Contains(mbYesToAll)))
                FButtons.emplace_back(addButton(row.Standard), row.Button);
        }
        // An empty button set still yields OK, so FButtons is never empty and ClosingResult can
        // fall back on its front element.
        if (FButtons.empty())
            FButtons.emplace_back(addButton(QMessageBox::Ok), mbOK);
    }

    TModalResult Run() {
        exec();
        for (const auto& [button, kind] : FButtons) {
            if (clickedButton() == button)
                return ModalResultOf(kind);
        }
        // Reached when no button this box added was clicked.
        return ClosingResult();
    }

    TModalResult ClosingResult() const {
        // Example: Yes and No give No; OK alone gives OK; Yes and Retry, with none of the
        // preferred three, give the first added, Yes.
        for (TMsgDlgBtn preferred : {mbCancel, mbNo, mbOK}) {
            for (const auto& [button, kind] : FButtons) {
                if (kind == preferred)
                    return ModalResultOf(kind);
            }
        }
        return ModalResultOf(FButtons.front().second);
    }

private:
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> FButtons;
};

// Filters are turned into Qt's "Name (patterns)" form; "*.png;*.bmp" becomes "*.png *.bmp" because
// Qt separates patterns by spaces.
QStringList NameFilters(const QList<TFileFilter>& filters) {
    QStringList names;
    for (const TFileFilter& filter : filters) {
        QString patterns = filter.Pattern;
        patterns.replace(u';', u' ');
        names.append(QStringLiteral("%1 (%2)").arg(filter.Name, patterns));
    }
    return names;
}

}  // namespace

void TQtUiHooks::WarningBox(const QString& text) {
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), text, QMessageBox::Ok, ActiveWindow());
    box.exec();
}

bool TQtUiHooks::YesNoBox(const QString& text) {
    QMessageBox box(QMessageBox::Information, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    ActiveWindow());
    return box.exec() == QMessageBox::Yes;
}

TModalResult TQtUiHooks::MessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                          int /*helpContext*/) {
    TMessageBox box(text, type, buttons);
    return box.Run();
}

TModalResult TQtUiHooks::TimedMessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                               TModalResult timeoutResult, const QString& countdownFormat,
                                               int seconds) {
    TMessageBox box(text, type, buttons);
    int left = seconds;
    bool timedOut = false;
    // Example with seconds 3: the text shows 3, then 2 and 1 on the first two ticks, and the third
    // tick reaches 0, marks the timeout and closes the box, so timeoutResult replaces whatever Run
    // computes.
    const auto show = [&] { box.setInformativeText(Format(countdownFormat, {left})); };
    show();
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, &box, [&] {
        --left;
        if (left <= 0) {
            timedOut = true;
            tick.stop();
            box.done(0);
            return;
        }
        show();
    });
    tick.start();
    const TModalResult result = box.Run();
    return timedOut ? timeoutResult : result;
}

bool TQtUiHooks::SaveFileDialog(TSaveDialog& dialog) {
    QFileDialog box(ActiveWindow(), dialog.Title, dialog.InitialDir);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
    const QStringList filters = NameFilters(dialog.Filters);
    box.setNameFilters(filters);
    // A FilterIndex outside the list leaves Qt's default filter selected.
    if (dialog.FilterIndex >= 0 && dialog.FilterIndex < filters.size())
        box.selectNameFilter(filters[dialog.FilterIndex]);
    if (!dialog.FileName.isEmpty())
        box.selectFile(dialog.FileName);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.FileName = box.selectedFiles().first();
    // The chosen filter goes back as its position in the list, or -1 if the selected text is not
    // in it.
    dialog.FilterIndex = int(filters.indexOf(box.selectedNameFilter()));
    return true;
}

int TQtUiHooks::RadioChoice(const QString& caption, const QString& info, const QStringList& choices,
                            int defaultIndex, int timeoutSeconds) {
    return TformRadioDialog::RadioChoice(caption, info, choices, defaultIndex, timeoutSeconds);
}

TWaitHandle TQtUiHooks::ShowWait(const QString& text, int durationSeconds, TWaitPicture picture, bool modal) {
    TformWait* form = modal ? TformWait::ShowWaitModal(text, durationSeconds, picture)
                            : TformWait::ShowWaitNonModal(text, durationSeconds, picture);
    // Handles count up from 1 and are not handed out twice, so a closed handle cannot name a later
    // window.
    const TWaitHandle handle = FNextWait++;
    FWaits[handle] = form;
    return handle;
}

TformWait* TQtUiHooks::WaitWindow(TWaitHandle wait) const {
    const auto found = FWaits.find(wait);
    // The QPointer goes null once the wait form is destroyed, so a stale handle gives nullptr and
    // the progress and abort calls do nothing for it.
    return found == FWaits.end() ? nullptr : found->second.data();
}

void TQtUiHooks::SetWaitProgress(TWaitHandle wait, const QString& status, int position) {
    if (TformWait* form = WaitWindow(wait))
        form->SetProgress(status, position);
}

bool TQtUiHooks::WaitAborted(TWaitHandle wait) {
    TformWait* form = WaitWindow(wait);
    return form != nullptr && form->Aborted();
}

void TQtUiHooks::CloseWait(TWaitHandle wait) {
    const auto found = FWaits.find(wait);
    if (found == FWaits.end())
        return;
    if (found->second)
        found->second->Close();
    // The entry is erased whether or not its window still exists, so a second close or an unknown
    // handle does nothing.
    FWaits.erase(found);
}

// Reading and writing a study shows no progress in this program; the calls are accepted and
// nothing is drawn.
void TQtUiHooks::ShowProgress(const QString& /*text*/, int /*percent*/) {}
void TQtUiHooks::HideProgress() {}

void TQtUiHooks::Prompt(const QString& text) {
    QMessageBox box(QMessageBox::Information, ApplicationTitle(), text, QMessageBox::Ok, ActiveWindow());
    box.exec();
}

void TQtUiHooks::SetBusyCursor(bool busy) {
    // Returns early only when the state is unchanged and, for busy, the wait cursor is still on
    // top; if other code restored it, a repeated busy call pushes it again.
    if (busy == FBusyCursor && (!busy || BusyCursorShown()))
        return;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        // Clearing pops every override cursor, including any pushed by other code.
        while (QApplication::overrideCursor() != nullptr)
            QApplication::restoreOverrideCursor();
    }
    FBusyCursor = busy;
}

bool TQtUiHooks::BusyCursorShown() const {
    const QCursor* cursor = QApplication::overrideCursor();
    // True only while the flag is set and the topmost override cursor is the wait cursor.
    return FBusyCursor && cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

void TQtUiHooks::PlaySound(TUiSound /*sound*/) {
    // Every sound kind gives the same system beep.
    QApplication::beep();
}
