/*
 * Builds the leak window: one mass edit, and an area series and a line series on a time-of-day
 * axis that both receive every reading. ApplySeriesVisibility keeps exactly one of them active
 * according to "Filled Area", which starts unchecked, so switching the box shows the whole run in
 * the other style.
 */
#include "app/scans/LeakForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>

#include "app/MainForm.h"
#include "app/scans/Options.h"
#include "chart/TamberlyChart.h"

namespace {

TScanFormLook LeakLook() {
    TScanFormLook look;
    look.Caption = QStringLiteral("Leak scan");
    look.MinimumHeight = 650;
    look.FilledArea = true;
    look.FilledAreaChecked = false;
    look.TimeAxis = true;
    return look;
}

}  // namespace

TformLeak::TformLeak(TformMain& Main)
    : TformScan(Main, TScanWindowKind::Leak, std::make_unique<TLeakAcquisition>(Main.Connector()),
                LeakLook()) {
    setObjectName(QStringLiteral("formLeak"));
    QFormLayout* rows = nullptr;
    QGroupBox* options = OptionsGroup(this, rows);
    // The edit starts from the mass the acquisition already holds.
    edMass = WholeNumberEdit(options, "edMass", MassEditMinimum, MassEditMaximum, Leak().Mass);
    rows->addRow(QStringLiteral("Mass"), edMass);
    AddOptions(options);

    FArea = Chart()->CreateAreaSeries(QStringLiteral("Leak scan"));
    FArea->SetDateTimeX(true);
    FLine = Chart()->CreateLineSeries(QStringLiteral("Leak scan"));
    FLine->SetDateTimeX(true);
    // Called here so only the line shows before the first start, because the box starts unchecked.
    ApplySeriesVisibility();
}

void TformLeak::ReadOptions() {
    Leak().Mass = edMass->value();
}

void TformLeak::ApplySeriesVisibility() {
    FArea->SetActive(FilledAreaChecked());
    FLine->SetActive(!FilledAreaChecked());
}

void TformLeak::PointsCleared() {
    FArea->Clear();
    FLine->Clear();
    TTamberlyChart* chart = Chart();
    // After a clear, the time axis follows the new run's readings again instead of keeping the
    // last run's span.
    chart->SetAxisAutomatic(chart->BottomAxis(), true);
    // Readings that all agree leave the left axis following them.
    chart->SetAxisAutomatic(chart->LeftAxis(), true);
    Redraw();
}

void TformLeak::PointAdded(int, int, double X, double Y) {
    // Both series get every point, so the hidden one is complete when the user switches to it.
    FArea->AddXY(X, Y);
    FLine->AddXY(X, Y);
    Redraw();
}
