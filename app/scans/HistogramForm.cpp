/*
 * Builds the histogram window on the shared scan window: a start mass, an end mass and a
 * "Continuous" box above the common controls, and one bar series with the chart's marker shown. A
 * range edit copies the masses into the acquisition only while it is idle, then clears the points.
 * The acquisition's reports then rebuild the bars one point at a time through PointsCleared,
 * PointAdded and PointReplaced.
 */
#include "app/scans/HistogramForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>

#include "app/MainForm.h"
#include "app/scans/Options.h"
#include "chart/TamberlyChart.h"

namespace {

TScanFormLook HistogramLook() {
    TScanFormLook look;
    look.Caption = QStringLiteral("Histogram scan");
    look.MinimumHeight = 650;
    return look;
}

}  // namespace

TformHistogram::TformHistogram(TformMain& Main)
    : TformScan(Main, TScanWindowKind::Histogram, std::make_unique<THistogramAcquisition>(Main.Connector()),
                HistogramLook()) {
    setObjectName(QStringLiteral("formHistogram"));
    QFormLayout* rows = nullptr;
    QGroupBox* options = OptionsGroup(this, rows);
    // The start mass defaults to 10 and the end mass to 50, both held to the family's mass range
    // of 1 to 300.
    edStartMass = WholeNumberEdit(options, "edStartMass", MassEditMinimum, MassEditMaximum, 10);
    edEndMass = WholeNumberEdit(options, "edEndMass", MassEditMinimum, MassEditMaximum, 50);
    cbContinuous = ContinuousBox(options);
    rows->addRow(QStringLiteral("Start mass"), edStartMass);
    rows->addRow(QStringLiteral("End mass"), edEndMass);
    rows->addRow(cbContinuous);
    AddOptions(options);

    FBars = Chart()->CreateBarSeries(QStringLiteral("Histogram scan"));
    FBars->SetAutoBarSize(true);
    Chart()->SetMarkerVisible(true);

    connect(edStartMass, &QSpinBox::valueChanged, this, &TformHistogram::RangeChanged);
    connect(edEndMass, &QSpinBox::valueChanged, this, &TformHistogram::RangeChanged);
    // A change to "Continuous" reaches the acquisition at once, even mid-pass, unlike the range
    // edits, which wait until the acquisition is idle.
    connect(cbContinuous, &QCheckBox::toggled, this, [this](bool on) { Histogram().Continuous = on; });
}

void TformHistogram::ReadOptions() {
    THistogramAcquisition& histogram = Histogram();
    histogram.StartMass = edStartMass->value();
    histogram.EndMass = edEndMass->value();
    histogram.Continuous = cbContinuous->isChecked();
}

void TformHistogram::RangeChanged() {
    // A pass already queued keeps its masses; only the next start reads the new range.
    if (!Acquisition().Acquiring())
        ReadOptions();
    // The points are cleared even when the new range was not copied because a pass was running.
    Acquisition().ClearPoints();
}

double TformHistogram::MassAxisMinimum() const {
    // Leaves half a mass of room left of the first bar: a start mass of 10 puts the axis minimum
    // at 9.5.
    return Histogram().StartMass - 0.5;
}

void TformHistogram::PointsCleared() {
    FBars->Clear();
    Redraw();
}

void TformHistogram::PointAdded(int, int, double X, double Y) {
    FBars->AddXY(X, Y);
    Redraw();
}

void TformHistogram::PointReplaced(int, int Index, double Y) {
    // An index past the last bar has no bar to overwrite, so the call does nothing and skips the
    // redraw.
    if (Index >= FBars->Count())
        return;
    (FBars->data()->begin() + Index)->value = Y;
    Redraw();
}
