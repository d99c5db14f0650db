/*
 * Edits a chart in a modal dialog that copies the chart's state into its widgets and into a
 * per-series list, FSeries. Nothing reaches the chart until Apply, which accept calls. The series
 * page shares one set of edit widgets among all rows. KeepSeries saves them into the current
 * FSeries entry before ShowSeries loads another, and Apply calls KeepSeries first so the visible
 * row counts too. A non-number axis limit keeps the dialog open with a warning.
 */
#include "chart/ChartEditor.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "chart/TamberlyChart.h"
#include "chart/kzTeeUtils.h"

namespace {

// Fifteen significant digits in the screen's format, so a limit reads back as the number it was.
QString NumberText(double value) {
    return QLocale::system().toString(value, 'g', 15);
}

// Tries the screen's number format first and the plain C form ("1.5") only when that fails.
// Surrounding spaces are ignored in both.
bool ParseNumber(const QLineEdit* edit, double& value) {
    bool ok = false;
    value = QLocale::system().toDouble(edit->text().trimmed(), &ok);
    if (!ok)
        value = edit->text().trimmed().toDouble(&ok);
    return ok;
}

}  // namespace

// Each page builder fills its member widgets; the Series page is built last and the Chart page is
// shown first.
TChartEditor::TChartEditor(TTamberlyChart* Chart, QWidget* Parent)
    : QDialog(Parent)
    , FChart(Chart) {
    setObjectName(QStringLiteral("ChartEditor"));
    setWindowTitle(tr("Editing chart"));
    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("Pages"));
    FPages->addTab(ChartPage(), tr("Chart"));
    FPages->addTab(AxesPage(), tr("Axes"));
    FPages->addTab(SeriesPage(), tr("Series"));
    FPages->setCurrentIndex(0);
    layout->addWidget(FPages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TChartEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TChartEditor::reject);
    layout->addWidget(buttons);
}

// The button shows the colour's hex name, such as "#ff0000", beside a 16x16 swatch of it.
void TChartEditor::SetButtonColor(QPushButton* Button, const QColor& Color) {
    Button->setText(Color.name());
    QPixmap swatch(16, 16);
    swatch.fill(Color);
    Button->setIcon(QIcon(swatch));
}

QWidget* TChartEditor::ChartPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    FTitle = new QLineEdit(FChart->Title(), page);
    FTitle->setObjectName(QStringLiteral("ChartTitle"));
    form->addRow(tr("Title"), FTitle);
    // The chosen colour stays here until Apply. A cancelled colour dialog gives an invalid colour
    // and leaves it unchanged.
    FBackgroundColor = FChart->Color();
    FBackground = new QPushButton(page);
    FBackground->setObjectName(QStringLiteral("ChartBackground"));
    SetButtonColor(FBackground, FBackgroundColor);
    connect(FBackground, &QPushButton::clicked, this, [this] {
        const QColor color = QColorDialog::getColor(FBackgroundColor, this);
        if (color.isValid()) {
            FBackgroundColor = color;
            SetButtonColor(FBackground, color);
        }
    });
    form->addRow(tr("Background"), FBackground);
    return page;
}

QWidget* TChartEditor::AxesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Only the left and bottom axes can be edited.
    const struct {
        QCPAxis* axis;
        QString caption;
        QString name;
    } axes[] = {
        {FChart->LeftAxis(), tr("Left axis"), QStringLiteral("Left")},
        {FChart->BottomAxis(), tr("Bottom axis"), QStringLiteral("Bottom")},
    };
    for (const auto& a : axes) {
        auto* group = new QGroupBox(a.caption, page);
        auto* form = new QFormLayout(group);
        TAxisPage p;
        p.Axis = a.axis;
        p.Title = new QLineEdit(a.axis->label(), group);
        p.Title->setObjectName(a.name + QStringLiteral("Title"));
        form->addRow(tr("Title"), p.Title);
        p.Automatic = new QCheckBox(tr("Automatic"), group);
        p.Automatic->setObjectName(a.name + QStringLiteral("Automatic"));
        p.Automatic->setChecked(FChart->AxisAutomatic(a.axis));
        form->addRow(QString(), p.Automatic);
        p.Minimum = new QLineEdit(NumberText(a.axis->range().lower), group);
        p.Minimum->setObjectName(a.name + QStringLiteral("Minimum"));
        p.Maximum = new QLineEdit(NumberText(a.axis->range().upper), group);
        p.Maximum->setObjectName(a.name + QStringLiteral("Maximum"));
        form->addRow(tr("Minimum"), p.Minimum);
        form->addRow(tr("Maximum"), p.Maximum);
        // Captures the page by value: the copied pointers stay valid after the loop because the
        // widgets belong to the group box.
        const auto enableRange = [p](bool automatic) {
            p.Minimum->setEnabled(!automatic);
            p.Maximum->setEnabled(!automatic);
        };
        enableRange(p.Automatic->isChecked());
        connect(p.Automatic, &QCheckBox::toggled, this, enableRange);
        // Only the left axis gets a Logarithmic box; for the bottom axis it stays null, and Apply
        // tests that.
        if (a.axis == FChart->LeftAxis()) {
            p.Logarithmic = new QCheckBox(tr("Logarithmic"), group);
            p.Logarithmic->setObjectName(a.name + QStringLiteral("Logarithmic"));
            p.Logarithmic->setChecked(FChart->LeftAxisLogarithmic());
            form->addRow(QString(), p.Logarithmic);
        }
        layout->addWidget(group);
        FAxes.append(p);
    }
    layout->addStretch();
    return page;
}

QWidget* TChartEditor::SeriesPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    FSeriesList = new QListWidget(page);
    FSeriesList->setObjectName(QStringLiteral("SeriesList"));
    layout->addWidget(FSeriesList);
    auto* form = new QFormLayout;
    FSeriesTitle = new QLineEdit(page);
    FSeriesTitle->setObjectName(QStringLiteral("SeriesTitle"));
    FSeriesColor = new QPushButton(page);
    FSeriesColor->setObjectName(QStringLiteral("SeriesColor"));
    FSeriesVisible = new QCheckBox(tr("Visible"), page);
    FSeriesVisible->setObjectName(QStringLiteral("SeriesVisible"));
    FSeriesWidth = new QSpinBox(page);
    FSeriesWidth->setObjectName(QStringLiteral("SeriesLineWidth"));
    FSeriesWidth->setRange(0, 20);
    form->addRow(tr("Title"), FSeriesTitle);
    form->addRow(tr("Colour"), FSeriesColor);
    form->addRow(QString(), FSeriesVisible);
    form->addRow(tr("Line width"), FSeriesWidth);
    layout->addLayout(form);

    // FSeries keeps the chart's series order, and Apply matches entries to series by index. An
    // untitled series is listed by its name.
    for (int i = 0; i < FChart->SeriesCount(); ++i) {
        TChartSeries* s = FChart->Series(i);
        FSeries.append({s->Title(), s->Color(), s->Active(), s->LineWidth()});
        FSeriesList->addItem(s->Title().isEmpty() ? s->Name() : s->Title());
    }
    // FCurrentSeries still holds the old row here. Saving before showing keeps that row's edits,
    // and the reverse order would overwrite them with the new row's values.
    connect(FSeriesList, &QListWidget::currentRowChanged, this, [this](int row) {
        KeepSeries();
        ShowSeries(row);
    });
    // A colour goes straight into FSeries rather than through KeepSeries, which never reads this
    // button.
    connect(FSeriesColor, &QPushButton::clicked, this, [this] {
        if (FCurrentSeries < 0)
            return;
        const QColor color = QColorDialog::getColor(FSeries[FCurrentSeries].Color, this);
        if (color.isValid()) {
            FSeries[FCurrentSeries].Color = color;
            SetButtonColor(FSeriesColor, color);
        }
    });
    // With no series the edit widgets are disabled and FCurrentSeries stays -1, so the colour
    // button and KeepSeries do nothing.
    const bool any = !FSeries.isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(FSeriesTitle), static_cast<QWidget*>(FSeriesColor),
                       static_cast<QWidget*>(FSeriesVisible), static_cast<QWidget*>(FSeriesWidth)})
        w->setEnabled(any);
    // This emits currentRowChanged, and the connection above shows row 0, so the connection has to
    // exist first.
    if (any)
        FSeriesList->setCurrentRow(0);
    return page;
}

void TChartEditor::ShowSeries(int index) {
    // Set even when out of range (-1 once the list has no current row), so later saves are
    // skipped.
    FCurrentSeries = index;
    if (index < 0 || index >= FSeries.size())
        return;
    const TSeriesEdit& s = FSeries[index];
    FSeriesTitle->setText(s.Title);
    SetButtonColor(FSeriesColor, s.Color);
    FSeriesVisible->setChecked(s.Visible);
    FSeriesWidth->setValue(s.LineWidth);
}

void TChartEditor::KeepSeries() {
    if (FCurrentSeries < 0 || FCurrentSeries >= FSeries.size())
        return;
    TSeriesEdit& s = FSeries[FCurrentSeries];
    s.Title = FSeriesTitle->text();
    s.Visible = FSeriesVisible->isChecked();
    s.LineWidth = FSeriesWidth->value();
}

void TChartEditor::Apply() {
    KeepSeries();
    FChart->SetTitle(FTitle->text());
    FChart->SetColor(FBackgroundColor);
    for (const TAxisPage& p : FAxes) {
        p.Axis->setLabel(p.Title->text());
        // Switched only on a change, so an untouched box leaves the axis type alone.
        if (p.Logarithmic && p.Logarithmic->isChecked() != FChart->LeftAxisLogarithmic())
            FChart->SetLeftAxisLogarithmic(p.Logarithmic->isChecked());
        if (p.Automatic->isChecked()) {
            FChart->SetAxisAutomatic(p.Axis, true);
            continue;
        }
        double minimum = 0;
        double maximum = 0;
        // A bad number stops Apply here. Later axes and all series are not written, and the
        // exception goes to accept.
        if (!ParseNumber(p.Minimum, minimum) || !ParseNumber(p.Maximum, maximum))
            throw EChartAxisError(tr("The axis minimum and maximum must be numbers."));
        FChart->SetAxisMinMax(p.Axis, minimum, maximum);
    }
    // Stops at the shorter of the edit list and the chart's series list.
    for (int i = 0; i < FSeries.size() && i < FChart->SeriesCount(); ++i) {
        TChartSeries* s = FChart->Series(i);
        s->SetTitle(FSeries[i].Title);
        s->SetColor(FSeries[i].Color);
        s->SetActive(FSeries[i].Visible);
        s->SetLineWidth(FSeries[i].LineWidth);
    }
    FChart->UserZoomed = false;
    FChart->Redraw();
}

// Only EChartAxisError is caught. It shows its message and returns without closing, so the limits
// can be corrected. Other exceptions pass on.
void TChartEditor::accept() {
    try {
        Apply();
    } catch (const EChartAxisError& error) {
        QMessageBox::warning(this, windowTitle(), error.Message());
        return;
    }
    QDialog::accept();
}

// The editor lives on the stack and is destroyed once exec returns.
bool ShowChartEditor(TTamberlyChart* Chart, QWidget* Parent) {
    TChartEditor editor(Chart, Parent);
    return editor.exec() == QDialog::Accepted;
}
