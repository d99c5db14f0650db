/*
 * A modal dialog asks for one of several options as radio buttons, with an optional countdown that
 * closes it. RadioChoice builds the dialog, fills it through Setup, runs it and returns the
 * checked button's position in Choices, whether the dialog ended by OK or by the countdown. Any
 * mouse movement over the dialog stops the countdown.
 */
#include "app/RadioDialogForm.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int TickMilliseconds = 1000;

}  // namespace

TformRadioDialog::TformRadioDialog(QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("formRadioDialog"));
    setMinimumSize(487, 405);
    setMouseTracking(true);

    labInfo = new QLabel(this);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setWordWrap(true);
    rgChoices = new QGroupBox(QStringLiteral("Options"), this);
    rgChoices->setObjectName(QStringLiteral("rgChoices"));
    // Setup later reaches this layout through rgChoices->layout() to add the buttons.
    new QVBoxLayout(rgChoices);
    Buttons = new QButtonGroup(this);
    labTimer = new QLabel(this);
    labTimer->setObjectName(QStringLiteral("labTimer"));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labInfo);
    layout->addWidget(rgChoices, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(labTimer, 1);
    bottom->addWidget(box);
    layout->addLayout(bottom);

    Timer.setInterval(TickMilliseconds);
    connect(&Timer, &QTimer::timeout, this, &TformRadioDialog::OnTimer);
}

void TformRadioDialog::Setup(const QString& Caption, const QString& Info, const QStringList& Choices,
                             int DefaultIndex, int TimeoutSeconds) {
    setWindowTitle(Caption);
    labInfo->setText(Info);
    for (int i = 0; i < Choices.size(); ++i) {
        auto* button = new QRadioButton(Choices[i], rgChoices);
        button->setObjectName(QStringLiteral("choice%1").arg(i));
        rgChoices->layout()->addWidget(button);
        // The id is the index in Choices, which SelectedIndex returns; a DefaultIndex outside
        // Choices leaves none checked, and SelectedIndex then gives -1.
        Buttons->addButton(button, i);
        button->setChecked(i == DefaultIndex);
    }
    // The options stay together at the top of their group; the dialog's size is a minimum.
    if (auto* choices = qobject_cast<QVBoxLayout*>(rgChoices->layout()))
        choices->addStretch(1);
    // Mouse movement anywhere over the dialog counts, also over its controls.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Tracking makes Qt send moves without a pressed button; the filter covers the children
        // existing now, including the buttons just added.
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
    Timeout = TimeoutSeconds;
    // The label stays empty until the first tick; zero or less means no countdown.
    if (TimeoutSeconds > 0)
        Timer.start();
    else
        labTimer->hide();
}

int TformRadioDialog::SelectedIndex() const {
    return Buttons->checkedId();
}

void TformRadioDialog::OnTimer() {
    // Example with TimeoutSeconds 3: the ticks show 2, 1 and 0, and the third rejects the dialog.
    --Timeout;
    labTimer->setText(QStringLiteral("Closing in %1 seconds").arg(Timeout));
    if (Timeout <= 0) {
        Timer.stop();
        done(QDialog::Rejected);
    }
}

void TformRadioDialog::StopCountdown() {
    Timer.stop();
    labTimer->hide();
}

bool TformRadioDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseMove)
        StopCountdown();
    return QDialog::eventFilter(Watched, Event);
}

void TformRadioDialog::mouseMoveEvent(QMouseEvent* Event) {
    StopCountdown();
    QDialog::mouseMoveEvent(Event);
}

int TformRadioDialog::RadioChoice(const QString& Caption, const QString& Info, const QStringList& Choices,
                                  int DefaultIndex, int TimeoutSeconds) {
    TformRadioDialog dialog;
    dialog.Setup(Caption, Info, Choices, DefaultIndex, TimeoutSeconds);
    dialog.exec();
    return dialog.SelectedIndex();
}
