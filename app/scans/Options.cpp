/*
 * Factories for the option controls of the scan windows. Each control is created as a child of the
 * given parent, so Qt frees it with that parent.
 */
#include "app/scans/Options.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>

QGroupBox* OptionsGroup(QWidget* Parent, QFormLayout*& Rows) {
    auto* group = new QGroupBox(Parent);
    group->setObjectName(QStringLiteral("grpOptions"));
    // Rows is an out parameter: the form layout installed on the group, to which callers add their
    // rows.
    Rows = new QFormLayout(group);
    Rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return group;
}

QSpinBox* WholeNumberEdit(QWidget* Parent, const char* Name, int Minimum, int Maximum, int Value) {
    auto* edit = new QSpinBox(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setRange(Minimum, Maximum);
    // The range is set before the value; set first, the value would be clamped to the spin box's
    // default 0 to 99, so 200 would become 99.
    edit->setValue(Value);
    return edit;
}

QCheckBox* ContinuousBox(QWidget* Parent) {
    auto* box = new QCheckBox(QStringLiteral("Continuous"), Parent);
    box->setObjectName(QStringLiteral("cbContinuous"));
    return box;
}
