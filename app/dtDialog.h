// "Choose date and time": the dialog of the global date-time question. The program creates it at
// start; nothing in the program shows it (the question keeps its default answer).
#pragma once

#include <QDialog>

class QCalendarWidget;
class QTimeEdit;

class TformDateTimeDialog : public QDialog {
    Q_OBJECT

public:
    explicit TformDateTimeDialog(QWidget* Parent = nullptr);

    QCalendarWidget* Calendar() const { return FCalendar; }
    QTimeEdit* TimeEdit() const { return FTime; }

private:
    QCalendarWidget* FCalendar;
    QTimeEdit* FTime;
};
