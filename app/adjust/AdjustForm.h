// "Alignment Adjustment": the user names two masses seen on a scan and where their peaks
// actually appear, and the straight line through them becomes the main window's mass
// adjustment (MassAdjustmentK, MassAdjustmentD) for the next scan. The decisions live in
// TMassAlignment; this window only shows its rows and buttons.
#pragma once

#include <array>

#include <QDialog>

#include "app/acquisition/MassAlignment.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TScannedData;

class TformAdjust : public QDialog {
    Q_OBJECT

public:
    explicit TformAdjust(QWidget* Parent = nullptr);

    // Remembers the scan, proposes two masses from its peaks and shows the window modally.
    int Show(const TScannedData& Scan);
    // The same without showing the window.
    void Propose(const TScannedData& Scan);

    const TMassAlignment& Alignment() const { return FAlignment; }
    // Puts a row on screen as if typed: the mass first (which takes the peak's position), then
    // the position.
    void SetRow(int Row, const TAlignmentRow& Value);

    // The buttons.
    void Adjust();
    void RestoreDefault();

private:
    void MassChanged(int Row, int Mass);
    void PositionChanged(int Row, double Position);
    void ShowRows();

    TMassAlignment FAlignment;
    // The scan whose peaks are offered; not owned, and only valid while the window is shown.
    const TScannedData* FScan = nullptr;

    QLabel* labInfo = nullptr;
    std::array<QSpinBox*, 2> edMass{};
    std::array<QDoubleSpinBox*, 2> edPosition{};
    QPushButton* btnAdjust = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnCancel = nullptr;
};
