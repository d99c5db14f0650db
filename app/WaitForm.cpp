/*
 * A wait window that keeps a stack of messages, shows the newest, and can drive a progress bar
 * from a shared, replaceable clock. ShowWait builds the window, sets its picture, first message
 * and bar, and records the start time; the non-modal and modal forms then show it, the modal one
 * with Abort. A 250 ms timer calls Tick, which moves the bar by the whole seconds elapsed since
 * that start. Close pops one message at a time and closes the window, which deletes itself, only
 * when none is left.
 */
#include "app/WaitForm.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Icons.h"

namespace {

constexpr int TickMilliseconds = 250;
constexpr int PictureSize = 64;

qint64 MonotonicMilliseconds() {
    // The clock starts on its first use, so readings are milliseconds since then; only differences
    // between them are used.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QString PictureOf(TWaitPicture picture) {
    switch (picture) {
    case wpFilament:
        return QStringLiteral(":/icons/wait-filament.svg");
    case wpNoise:
        return QStringLiteral(":/icons/wait-noise.svg");
    // Any picture other than the two above gets the communication icon.
    default:
        return QStringLiteral(":/icons/wait-communication.svg");
    }
}

}  // namespace

// ShowWait and Tick read the time only through this, so replacing it moves the bar of every open
// wait window.
std::function<qint64()> TformWait::Clock = &MonotonicMilliseconds;

TformWait::TformWait(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("formWait"));
    setWindowTitle(QStringLiteral("Please wait"));
    setMinimumSize(518, 175);
    // Close relies on this: the final Close deletes the window, so a pointer kept after it must
    // not be used.
    setAttribute(Qt::WA_DeleteOnClose);

    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    Lab = new QLabel(this);
    Lab->setObjectName(QStringLiteral("Lab"));
    Lab->setWordWrap(true);
    Lab->setAlignment(Qt::AlignCenter);
    pBar = new QProgressBar(this);
    pBar->setObjectName(QStringLiteral("pBar"));
    pBar->setTextVisible(false);
    // The bar, status line and Abort button stay hidden until ShowWait, SetProgress or
    // ShowWaitModal show them.
    pBar->hide();
    labStatus = new QLabel(this);
    labStatus->setObjectName(QStringLiteral("labStatus"));
    labStatus->hide();
    btnAbort = new QPushButton(QStringLiteral("Abort"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->hide();
    // Abort only sets a flag the caller reads through Aborted(); the window stays open.
    connect(btnAbort, &QPushButton::clicked, this, [this] { FAborted = true; });

    auto* top = new QHBoxLayout;
    top->addWidget(Picture, 0, Qt::AlignTop);
    top->addWidget(Lab, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAbort);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(labStatus);
    layout->addWidget(pBar);
    layout->addLayout(buttons);

    Timer.setInterval(TickMilliseconds);
    connect(&Timer, &QTimer::timeout, this, &TformWait::Tick);
    // The timer runs from construction; Tick ignores it until the bar is visible and a duration
    // was given.
    Timer.start();
}

TformWait* TformWait::ShowWait(const QString& Text, int DurationSeconds, TWaitPicture Picture) {
    LoadIcons();
    auto* form = new TformWait;
    // The pixmap is made at the screen's pixel ratio so the 64-pixel picture stays sharp on
    // high-density screens.
    const qreal scale = form->devicePixelRatioF();
    form->Picture->setPixmap(QIcon(PictureOf(Picture)).pixmap(QSize(PictureSize, PictureSize), scale));
    form->Push(Text);
    form->pBar->setMaximum(DurationSeconds);
    form->pBar->setValue(0);
    // A duration of 0 or less hides the bar and keeps Tick from moving it, even if SetProgress
    // later shows it.
    form->UseTimer = DurationSeconds > 0;
    form->pBar->setVisible(DurationSeconds > 0);
    form->StartTime = Clock();
    return form;
}

TformWait* TformWait::ShowWaitNonModal(const QString& Text, int DurationSeconds, TWaitPicture Picture) {
    TformWait* form = ShowWait(Text, DurationSeconds, Picture);
    form->show();
    return form;
}

TformWait* TformWait::ShowWaitModal(const QString& Text, int DurationSeconds, TWaitPicture Picture) {
    TformWait* form = ShowWait(Text, DurationSeconds, Picture);
    form->btnAbort->show();
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    return form;
}

void TformWait::Push(const QString& Text) {
    sl.append(Text);
    Lab->setText(Text);
}

QString TformWait::Message() const {
    return Lab->text();
}

void TformWait::SetProgress(const QString& Status, int Position) {
    labStatus->setText(Status);
    labStatus->show();
    pBar->show();
    // A position of 0 leaves the bar's maximum and value as they were.
    if (Position != 0) {
        pBar->setMaximum(100);
        pBar->setValue(Position);
    }
}

void TformWait::Close() {
    // Each Close removes one message; while an earlier one remains it is shown again and the
    // window stays open.
    if (!sl.isEmpty())
        sl.removeLast();
    if (!sl.isEmpty()) {
        Lab->setText(sl.last());
        return;
    }
    // The timer is stopped first so no further Tick runs for a window that is closing.
    Timer.stop();
    close();  // released on close
}

void TformWait::Tick() {
    if (pBar->isHidden() || !UseTimer)
        return;
    // Example: 3,700 ms elapsed gives 3 seconds; with a maximum of 30 the bar shows 3, and after
    // 45 s it stays at 30.
    const qint64 seconds = (Clock() - StartTime) / 1000;
    pBar->setValue(int(std::min<qint64>(seconds, pBar->maximum())));
}
