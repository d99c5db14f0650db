// Asks the user to choose one of several options, the default preselected, and closes by itself
// after a countdown unless the user moves the mouse over it.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QButtonGroup;
class QGroupBox;
class QLabel;

class TformRadioDialog : public QDialog {
    Q_OBJECT

public:
    explicit TformRadioDialog(QWidget* Parent = nullptr);

    // Shows the dialog modally and returns the selected index when it closes, however it closes.
    static int RadioChoice(const QString& Caption, const QString& Info, const QStringList& Choices,
                           int DefaultIndex, int TimeoutSeconds);

    // Fills the dialog and starts the countdown.
    void Setup(const QString& Caption, const QString& Info, const QStringList& Choices, int DefaultIndex,
               int TimeoutSeconds);
    int SelectedIndex() const;
    // The one-second tick: counts down, and at 0 closes with Cancel.
    void OnTimer();
    bool CountingDown() const { return Timer.isActive(); }

    int Timeout = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    // The user is here: the countdown stops for good.
    void StopCountdown();

    QLabel* labInfo;
    QGroupBox* rgChoices;
    QButtonGroup* Buttons;
    QLabel* labTimer;
    QTimer Timer;
};
