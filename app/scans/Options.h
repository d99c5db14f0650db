// The small controls the scan windows' acquisition options are made of.
#pragma once

#include <QString>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QSpinBox;
class QWidget;

// The group on top of a window's control column, its rows laid out as label and field.
QGroupBox* OptionsGroup(QWidget* Parent, QFormLayout*& Rows);
// A spin box of whole numbers, named for tests.
QSpinBox* WholeNumberEdit(QWidget* Parent, const char* Name, int Minimum, int Maximum, int Value);
// "Continuous".
QCheckBox* ContinuousBox(QWidget* Parent);

// The masses an instrument of the family scans.
inline constexpr int MassEditMinimum = 1;
inline constexpr int MassEditMaximum = 300;
