/*
 * Builds the trend window: a fixed grid of mass rows and an interval edit above the common
 * controls, and one time-axis line series per trace. TracesChanged grows or shrinks the series to
 * the titles the acquisition reports, PointsCleared empties them but keeps them, and PointAdded
 * appends to the series of the given trace. The masses reach the acquisition only on start,
 * through ReadOptions.
 */
#include "app/scans/TrendForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>

#include "app/MainForm.h"
#include "app/scans/Options.h"
#include "chart/TamberlyChart.h"

namespace {

TScanFormLook TrendLook() {
    TScanFormLook look;
    look.Caption = QStringLiteral("Trend scan");
    look.MinimumHeight = 700;
    look.Legend = true;
    look.TimeAxis = true;
    return look;
}

// The longest interval the edit takes: a day.
constexpr int IntervalMaximum = 86400;

}  // namespace

TformTrend::TformTrend(TformMain& Main)
    : TformScan(Main, TScanWindowKind::Trend, std::make_unique<TTrendAcquisition>(Main.Connector()),
                TrendLook()) {
    setObjectName(QStringLiteral("formTrend"));
    QFormLayout* rows = nullptr;
    QGroupBox* options = OptionsGroup(this, rows);
    // One column of GridRows cells, one mass per row.
    sgMasses = new QTableWidget(TTrendAcquisition::GridRows, 1, options);
    sgMasses->setObjectName(QStringLiteral("sgMasses"));
    sgMasses->horizontalHeader()->hide();
    sgMasses->verticalHeader()->hide();
    sgMasses->horizontalHeader()->setStretchLastSection(true);
    sgMasses->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgMasses->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A table asks for far more width than one column of masses needs; the control column
    // keeps its own width and the chart the rest.
    sgMasses->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QStringList preset = Trend().MassRows;
    for (int row = 0; row < TTrendAcquisition::GridRows; ++row)
        sgMasses->setItem(row, 0, new QTableWidgetItem(preset.value(row)));
    sgMasses->resizeRowsToContents();
    // The fixed height is both frame edges plus every row: a frame of 1 and ten rows of 24 pixels
    // give 2 + 240 = 242, enough to show all rows without scrolling.
    int height = 2 * sgMasses->frameWidth();
    for (int row = 0; row < TTrendAcquisition::GridRows; ++row)
        height += sgMasses->rowHeight(row);
    sgMasses->setFixedHeight(height);
    edInterval = WholeNumberEdit(options, "edInterval", 1, IntervalMaximum, Trend().Interval);
    auto* masses = new QLabel(QStringLiteral("Masses"), options);
    auto* interval = new QLabel(QStringLiteral("Acquisition interval [s]"), options);
    interval->setWordWrap(true);
    rows->addRow(masses);
    rows->addRow(sgMasses);
    rows->addRow(interval);
    rows->addRow(edInterval);
    AddOptions(options);
    // The interval reaches the acquisition at once, while the masses wait for ReadOptions at the
    // next start.
    connect(edInterval, &QSpinBox::valueChanged, this, [this](int seconds) { Trend().Interval = seconds; });
}

void TformTrend::ReadOptions() {
    QStringList rows;
    for (int row = 0; row < sgMasses->rowCount(); ++row) {
        const QTableWidgetItem* item = sgMasses->item(row, 0);
        // A cell with no item yields an empty string, so MassRows always holds one entry per grid
        // row, trimmed.
        rows << (item != nullptr ? item->text().trimmed() : QString());
    }
    Trend().MassRows = rows;
    Trend().Interval = edInterval->value();
}

void TformTrend::PointsCleared() {
    TTamberlyChart* chart = Chart();
    // Series are emptied but kept; TracesChanged decides how many the next start needs.
    for (int i = 0; i < chart->SeriesCount(); ++i)
        chart->Series(i)->Clear();
    // A new acquisition's readings choose the left axis again.
    chart->SetAxisAutomatic(chart->LeftAxis(), true);
    Redraw();
}

void TformTrend::TracesChanged(const QStringList& Titles) {
    TTamberlyChart* chart = Chart();
    // With 3 series and 5 titles, two series are created with titles 3 and 4; with 5 series and 2
    // titles, the last three are removed.
    while (chart->SeriesCount() < Titles.size())
        chart->CreateLineSeries(Titles[chart->SeriesCount()]);
    while (chart->SeriesCount() > Titles.size())
        chart->RemoveSeries(chart->Series(chart->SeriesCount() - 1));
    // Series kept from the last start name the masses of this one.
    for (int i = 0; i < Titles.size(); ++i) {
        chart->Series(i)->SetTitle(Titles[i]);
        // Set on every series, so newly created ones also take times on their X axis.
        chart->Series(i)->SetDateTimeX(true);
    }
    Redraw();
}

void TformTrend::PointAdded(int Trace, int, double X, double Y) {
    // A trace without a matching series is dropped, but the chart still redraws.
    if (Trace < Chart()->SeriesCount())
        Chart()->Series(Trace)->AddXY(X, Y);
    Redraw();
}
