// "Please wait": tells the user the instrument is busy, with a picture of what it is busy with,
// an optional progress bar that runs by the seconds elapsed, a status line, and an "Abort"
// button when it is modal. Every wait has a window of its own.
#pragma once

#include <functional>

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include "foundation/UiHooks.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TformWait : public QDialog {
    Q_OBJECT

public:
    explicit TformWait(QWidget* Parent = nullptr);

    // Creates a window with one message; the bar runs from 0 to DurationSeconds when that is
    // above 0. The non-modal form shows it at once; the modal one also shows "Abort" and blocks
    // the other windows (the caller keeps the event loop running until it closes).
    static TformWait* ShowWait(const QString& Text, int DurationSeconds, TWaitPicture Picture);
    static TformWait* ShowWaitNonModal(const QString& Text, int DurationSeconds, TWaitPicture Picture);
    static TformWait* ShowWaitModal(const QString& Text, int DurationSeconds, TWaitPicture Picture);

    // Shows the status line and the bar; a position other than 0 sets the bar to position of 100.
    void SetProgress(const QString& Status, int Position);
    // Drops the newest message; when none is left the window closes and is released.
    void Close();
    // The 250 ms tick: the bar follows the whole seconds elapsed, at most its maximum.
    void Tick();

    bool Aborted() const { return FAborted; }
    QString Message() const;
    QProgressBar* Bar() const { return pBar; }

    // Milliseconds of a monotonic clock, shared by every wait window; tests replace it.
    static std::function<qint64()> Clock;

private:
    void Push(const QString& Text);

    QLabel* Lab;
    QLabel* Picture;
    QProgressBar* pBar;
    QLabel* labStatus;
    QPushButton* btnAbort;
    QTimer Timer;
    QStringList sl;
    qint64 StartTime = 0;
    bool UseTimer = false;
    bool FAborted = false;
};
