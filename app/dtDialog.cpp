/*
 * Builds the date-and-time dialog: a label, a calendar and a time edit stacked above OK and Cancel
 * buttons, which accept or reject it.
 */
#include "app/dtDialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

TformDateTimeDialog::TformDateTimeDialog(QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("formDateTimeDialog"));
    setWindowTitle(QStringLiteral("Choose date and time"));
    // The label is created without text, and the dialog keeps no pointer to it.
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("Label"));
    FCalendar = new QCalendarWidget(this);
    FCalendar->setObjectName(QStringLiteral("Calendar"));
    FTime = new QTimeEdit(this);
    FTime->setObjectName(QStringLiteral("TimeEdit"));
    // The layout keeps the calendar whole and Cancel at the calendar's right edge at any size.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FCalendar);
    layout->addWidget(FTime);
    layout->addWidget(buttons);
    // SetMinimumSize sets the dialog's minimum size to the layout's own minimum, so the dialog
    // cannot be shrunk below what the calendar and buttons need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}
