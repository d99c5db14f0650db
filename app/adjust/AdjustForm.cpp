/*
 * Builds and runs the alignment dialog around a TMassAlignment: two rows, each a mass spin box and
 * an actual-position spin box, above Adjust, Restore default and Cancel. Show or Propose points
 * FScan at a scan, lets FAlignment propose its rows and copies them into the edits with signals
 * blocked. After that, each edit feeds its row back through MassChanged or PositionChanged. Adjust
 * and RestoreDefault both start from the main window's MassAdjustmentK and MassAdjustmentD and
 * write the result back there, so the next scan uses it.
 */
#include "app/adjust/AdjustForm.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainForm.h"
#include "foundation/UiHooks.h"

namespace {

// The whole masses a row can name; the positions' own limits are TMassAlignment's.
constexpr int MinimumMass = 1;
constexpr int MaximumMass = 500;

}  // namespace

TformAdjust::TformAdjust(QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("formAdjust"));
    setWindowTitle(QStringLiteral("Alignment Adjustment"));

    labInfo = new QLabel(
        QStringLiteral("If the masses are not correctly aligned, you can use this tool to correct the "
                       "alignment.\n\nChoose two masses visible on the chart and enter their actual "
                       "positions, then press \"Adjust\" to apply the adjustment and repeat the scan."),
        this);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setWordWrap(true);

    auto* rows = new QGridLayout;
    rows->setColumnStretch(4, 1);
    for (int row = 0; row < 2; ++row) {
        const TAlignmentRow& value = FAlignment.Rows.at(static_cast<size_t>(row));
        auto* mass = new QSpinBox(this);
        mass->setObjectName(QStringLiteral("edMass%1").arg(row + 1));
        // setValue clamps into this range, so a proposed mass of 620 shows as 500, and ShowRows
        // then stores 500 in the row.
        mass->setRange(MinimumMass, MaximumMass);
        mass->setValue(value.Mass);
        auto* position = new QDoubleSpinBox(this);
        position->setObjectName(QStringLiteral("edPosition%1").arg(row + 1));
        position->setDecimals(2);
        position->setRange(TMassAlignment::MinimumPosition, TMassAlignment::MaximumPosition);
        position->setSingleStep(0.1);
        position->setValue(value.ActualPosition);
        auto* massLabel = new QLabel(QStringLiteral("Mass"), this);
        massLabel->setBuddy(mass);
        auto* positionLabel = new QLabel(QStringLiteral("Actual Position"), this);
        positionLabel->setBuddy(position);
        rows->addWidget(massLabel, row, 0);
        rows->addWidget(mass, row, 1);
        rows->addWidget(positionLabel, row, 2);
        rows->addWidget(position, row, 3);
        edMass.at(static_cast<size_t>(row)) = mass;
        edPosition.at(static_cast<size_t>(row)) = position;
        // Each lambda keeps its own row index, so both rows share one pair of handlers.
        connect(mass, &QSpinBox::valueChanged, this, [this, row](int v) { MassChanged(row, v); });
        connect(position, &QDoubleSpinBox::valueChanged, this,
                [this, row](double v) { PositionChanged(row, v); });
    }
    // The first row's position the same width as the second's, however the values grow.
    for (QDoubleSpinBox* position : edPosition)
        position->setMinimumWidth(position->sizeHint().width());

    auto* buttons = new QDialogButtonBox(this);
    btnAdjust = buttons->addButton(QStringLiteral("Adjust"), QDialogButtonBox::AcceptRole);
    btnAdjust->setObjectName(QStringLiteral("btnAdjust"));
    btnRestore = buttons->addButton(QStringLiteral("Restore default"), QDialogButtonBox::ResetRole);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter in a spin box presses Adjust.
    btnAdjust->setDefault(true);
    // Each button decides itself whether the window closes: a refused fit keeps it open.
    connect(btnAdjust, &QPushButton::clicked, this, &TformAdjust::Adjust);
    connect(btnRestore, &QPushButton::clicked, this, &TformAdjust::RestoreDefault);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labInfo);
    layout->addSpacing(8);
    layout->addLayout(rows);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(440);
}

int TformAdjust::Show(const TScannedData& Scan) {
    Propose(Scan);
    // Accepted after a successful Adjust or after Restore default, Rejected after Cancel or
    // closing; a refused fit does not return here, since the window stays open.
    const int result = exec();
    // The scan belongs to the window that asked; it may go once this one is closed.
    FScan = nullptr;
    return result;
}

void TformAdjust::Propose(const TScannedData& Scan) {
    FScan = &Scan;
    FAlignment.Propose(Scan);
    ShowRows();
}

void TformAdjust::SetRow(int Row, const TAlignmentRow& Value) {
    const auto row = static_cast<size_t>(Row);
    // Signals are not blocked here, so the mass edit runs MassChanged, and the next line then
    // overwrites that peak position through PositionChanged; a value equal to the current one
    // emits nothing.
    edMass.at(row)->setValue(Value.Mass);
    edPosition.at(row)->setValue(Value.ActualPosition);
}

void TformAdjust::ShowRows() {
    for (size_t row = 0; row < 2; ++row) {
        // Blocked so that setting the mass does not run MassChanged, which would replace the
        // proposed position with the one SetMass picks.
        const QSignalBlocker massBlocker(edMass[row]);
        const QSignalBlocker positionBlocker(edPosition[row]);
        edMass[row]->setValue(FAlignment.Rows[row].Mass);
        edPosition[row]->setValue(FAlignment.Rows[row].ActualPosition);
        // What the edits could hold is what the fit uses.
        FAlignment.Rows[row] = {edMass[row]->value(), edPosition[row]->value()};
    }
}

void TformAdjust::MassChanged(int Row, int Mass) {
    // FScan is null when no scan was proposed; SetMass decides the position shown next either way.
    FAlignment.SetMass(Row, Mass, FScan);
    const auto row = static_cast<size_t>(Row);
    // Blocked because the position already comes from FAlignment; the read-back below stores it as
    // the edit clamped it to its range and two decimals.
    const QSignalBlocker blocker(edPosition.at(row));
    edPosition[row]->setValue(FAlignment.Rows[row].ActualPosition);
    FAlignment.Rows[row].ActualPosition = edPosition[row]->value();
}

void TformAdjust::PositionChanged(int Row, double Position) {
    FAlignment.Rows.at(static_cast<size_t>(Row)).ActualPosition = Position;
}

void TformAdjust::Adjust() {
    // Works on a copy of the adjustment in force; the globals change only after the fit succeeds.
    TMassAdjustment adjustment{MassAdjustmentK, MassAdjustmentD};
    QString reason;
    if (!FAlignment.Adjust(adjustment, reason)) {
        // No line through two points of one mass: the adjustment in force stays, and so does
        // the window, for the user to name another mass.
        ShowWarning(reason);
        return;
    }
    MassAdjustmentK = adjustment.K;
    MassAdjustmentD = adjustment.D;
    ShowWarning(TMassAlignment::AppliedText());
    accept();
}

void TformAdjust::RestoreDefault() {
    // No result is checked here: the defaults are written and the window closes as accepted.
    TMassAdjustment adjustment{MassAdjustmentK, MassAdjustmentD};
    TMassAlignment::RestoreDefault(adjustment);
    MassAdjustmentK = adjustment.K;
    MassAdjustmentD = adjustment.D;
    accept();
}
