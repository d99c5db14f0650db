/*
 * The analogue scan window: a shared scan form with start mass, end mass, increment and continuous
 * options above a chart. The chart draws each pass both as a filled area and as a line and shows
 * only one of them. A change of range or increment writes the options through to the acquisition
 * and clears its points. The acquisition's point callbacks then copy every point into both series,
 * so the two always hold the same data.
 */
#include "app/scans/AnalogueForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>

#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "app/scans/Options.h"
#include "chart/TamberlyChart.h"
#include "foundation/NumberFormats.h"
#include "foundation/UiHooks.h"

namespace {

// The look the shared scan form is built from: the filled-area box exists and starts checked, so
// the area series is the one shown first.
TScanFormLook AnalogueLook() {
    TScanFormLook look;
    look.Caption = QStringLiteral("Analogue scan");
    look.MinimumHeight = 680;
    look.FilledArea = true;
    look.FilledAreaChecked = true;
    look.Adjust = true;
    return look;
}

}  // namespace

TformAnalogue::TformAnalogue(TformMain& Main)
    : TformScan(Main, TScanWindowKind::Analogue, std::make_unique<TAnalogueAcquisition>(Main.Connector()),
                AnalogueLook()) {
    setObjectName(QStringLiteral("formAnalogue"));
    QFormLayout* rows = nullptr;
    QGroupBox* options = OptionsGroup(this, rows);
    edStartMass = WholeNumberEdit(options, "edStartMass", MassEditMinimum, MassEditMaximum, 10);
    edEndMass = WholeNumberEdit(options, "edEndMass", MassEditMinimum, MassEditMaximum, 50);
    cbIncrement = new QComboBox(options);
    cbIncrement->setObjectName(QStringLiteral("cbIncrement"));
    cbIncrement->addItems(TAnalogueAcquisition::Increments());
    cbIncrement->setCurrentIndex(TAnalogueAcquisition::DefaultIncrementIndex);
    cbContinuous = ContinuousBox(options);
    rows->addRow(QStringLiteral("Start mass"), edStartMass);
    rows->addRow(QStringLiteral("End mass"), edEndMass);
    rows->addRow(QStringLiteral("Increment"), cbIncrement);
    rows->addRow(cbContinuous);
    AddOptions(options);

    // Both series get the same title and every point; ApplySeriesVisibility then makes only one of
    // them active.
    FArea = Chart()->CreateAreaSeries(QStringLiteral("Analogue scan"));
    FArea->SetColor(Qt::gray);
    FLine = Chart()->CreateLineSeries(QStringLiteral("Analogue scan"));
    FLine->SetLineWidth(2);
    Chart()->SetMarkerVisible(true);
    ApplySeriesVisibility();

    // Any change of start mass, end mass or increment goes through RangeChanged, which rereads all
    // options and clears the points.
    connect(edStartMass, &QSpinBox::valueChanged, this, &TformAnalogue::RangeChanged);
    connect(edEndMass, &QSpinBox::valueChanged, this, &TformAnalogue::RangeChanged);
    connect(cbIncrement, &QComboBox::currentIndexChanged, this, &TformAnalogue::RangeChanged);
    // A running continuous scan stops after its pass once this is cleared.
    connect(cbContinuous, &QCheckBox::toggled, this, [this](bool on) { Analogue().Continuous = on; });
    connect(btnAdjust, &QPushButton::clicked, this, &TformAnalogue::Adjust);
}

double TformAnalogue::Increment() const {
    double increment = 0;
    // The entry is parsed in the transport number format; text that does not parse leaves the
    // acquisition's current increment in place.
    if (!TryStrToFloat(cbIncrement->currentText(), increment, TransportFormat()))
        return Analogue().Increment;
    return increment;
}

void TformAnalogue::ReadOptions() {
    TAnalogueAcquisition& analogue = Analogue();
    analogue.StartMass = edStartMass->value();
    analogue.EndMass = edEndMass->value();
    analogue.Increment = Increment();
    analogue.Continuous = cbContinuous->isChecked();
}

void TformAnalogue::RangeChanged() {
    // The points of another range or increment no longer line up with the next pass.
    ReadOptions();
    Acquisition().ClearPoints();
}

void TformAnalogue::ApplySeriesVisibility() {
    // Exactly one series is active: checked shows the filled area, unchecked shows the line.
    FArea->SetActive(FilledAreaChecked());
    FLine->SetActive(!FilledAreaChecked());
}

double TformAnalogue::MassAxisMinimum() const {
    return Analogue().StartMass;
}

void TformAnalogue::Adjust() {
    // Without an alignment window installed through the hooks, the button only tells the user that
    // the adjustment is not part of this build.
    if (MainWindowHooks().ShowAlignment)
        MainWindowHooks().ShowAlignment(Main(), *Scan());
    else
        MessageDialog(QStringLiteral("The alignment adjustment is not part of this build of Sorell."),
                      mtInformation, {mbOK});
}

void TformAnalogue::PointsCleared() {
    FArea->Clear();
    FLine->Clear();
    Redraw();
}

void TformAnalogue::PointAdded(int, int, double X, double Y) {
    // Each new point goes to both series, so either can be shown without being refilled; the first
    // two arguments are not used here.
    FArea->AddXY(X, Y);
    FLine->AddXY(X, Y);
    Redraw();
}

void TformAnalogue::PointReplaced(int, int Index, double Y) {
    // A series is only changed at indexes it already holds, so a replacement beyond its end does
    // nothing.
    if (Index < FArea->Count())
        FArea->SetYValue(Index, Y);
    if (Index < FLine->Count())
        FLine->SetYValue(Index, Y);
    Redraw();
}

void TformAnalogue::PointSmoothed(int, int Index, double Y) {
    // A smoothed value reaches only the area series, and no redraw follows here.
    if (Index < FArea->Count())
        FArea->SetYValue(Index, Y);
}
