/*
 * Builds the common scan window and links it both ways. The main window's reply routing feeds
 * readings into the owned acquisition through NewReading and ScanFinished, and the acquisition
 * reports back through the observer methods, which move the marker, set the axes and call the
 * subclasses' point handlers. The constructor stacks the control groups, and subclasses insert
 * their options above them with AddOptions. The window registers as the connector's scan window on
 * construction and on show, and unregisters on done and on destruction. Start reads the options,
 * makes the recovery copy once, then starts the acquisition.
 */
#include "app/scans/ScanForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/MainForm.h"
#include "app/acquisition/ScanSliders.h"
#include "chart/ChartPrint.h"
#include "chart/TamberlyChart.h"
#include "chart/kzTeeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/UiHooks.h"

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QGroupBox* Group(QWidget* parent, const QString& title) {
    auto* group = new QGroupBox(title, parent);
    new QVBoxLayout(group);
    return group;
}

// A slider the user moves only up to `reachable`; a program may still set it higher.
QSlider* ReachableSlider(QWidget* parent, const char* name, int minimum, int maximum, int reachable) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(minimum, maximum);
    slider->setTickPosition(QSlider::TicksBelow);
    // actionTriggered fires only for user actions, after sliderPosition is moved but before the
    // value is set, so clamping here stops the user without limiting setValue from code.
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [slider, reachable](int) {
        if (slider->sliderPosition() > reachable)
            slider->setSliderPosition(reachable);
    });
    return slider;
}

}  // namespace

TformScan::TformScan(TformMain& Main, TScanWindowKind Kind, std::unique_ptr<TScanAcquisition> Acquisition,
                     const TScanFormLook& Look)
    : QDialog(&Main)
    , FMain(Main)
    , FKind(Kind)
    , FAcquisition(std::move(Acquisition)) {
    setWindowTitle(Look.Caption);
    // The width minimum is shared; the height comes from the look, 650 for most windows and 700
    // for the trend.
    setMinimumSize(MinimumWidth, Look.MinimumHeight);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    FColumn = new QWidget(this);
    FColumn->setObjectName(QStringLiteral("panControls"));
    FColumn->setMinimumWidth(ControlColumnWidth);
    FColumnLayout = new QVBoxLayout(FColumn);
    FColumnLayout->setContentsMargins(0, 0, 0, 0);
    // AddOptions inserts above these groups, and the final stretch keeps the groups packed at the
    // top of the column.
    FColumnLayout->addWidget(BuildChartOptions(Look));
    FColumnLayout->addWidget(BuildGain());
    FColumnLayout->addWidget(BuildControl(Look));
    FColumnLayout->addWidget(BuildExport());
    FColumnLayout->addStretch(1);

    FChart = new TTamberlyChart(this);
    FChart->setObjectName(QStringLiteral("chart"));
    FChart->SetTitle(Look.Caption);
    FChart->LeftAxis()->setLabel(QStringLiteral("Current"));
    FChart->SetLeftAxisExponentLabels(true);
    FChart->SetLegendVisible(Look.Legend);
    // A time axis shows clock times; a mass axis starts at 0 to 24 until MassAxisMaximum sets it.
    if (Look.TimeAxis) {
        FChart->SetBottomAxisDateTime(true, QStringLiteral("hh:mm:ss"));
        FChart->BottomAxis()->setLabel(QStringLiteral("Time"));
    } else {
        FChart->BottomAxis()->setLabel(QStringLiteral("Mass"));
        FChart->SetAxisMinMax(FChart->BottomAxis(), 0, InitialMassAxisMaximum);
    }
    SetGradient(true);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FColumn, 0);
    layout->addWidget(FChart, 1);

    // The acquisition prepares the connector with this window's gain and SEM sliders, read at the
    // time it calls.
    FAcquisition->Prepare = [this](bool AutoSettle) { FMain.PrepareConnector(tbGain, tbSEM, AutoSettle); };
    FAcquisition->AddObserver(this);

    // The labels are written once here because valueChanged fires only when a value actually
    // changes.
    FMain.SetupSliders(tbGain, tbSEM);
    UpdateGainLabels();
    // F10 is taken on its release wherever the focus is in the window.
    qApp->installEventFilter(this);
    // Registering here, not only on show, routes readings to the window from the moment it exists.
    Register();
}

TformScan::~TformScan() {
    // Unregister clears the connector's pointer only if it still names this window.
    qApp->removeEventFilter(this);
    Unregister();
    FAcquisition->RemoveObserver(this);
}

QGroupBox* TformScan::BuildChartOptions(const TScanFormLook& Look) {
    QGroupBox* group = Group(this, QStringLiteral("Chart options"));
    cbLogarithmic = new QCheckBox(QStringLiteral("Logarithmic"), group);
    cbLogarithmic->setObjectName(QStringLiteral("cbLogarithmic"));
    group->layout()->addWidget(cbLogarithmic);
    connect(cbLogarithmic, &QCheckBox::toggled, this, &TformScan::SetLogarithmic);
    if (Look.FilledArea) {
        cbFilledArea = new QCheckBox(QStringLiteral("Filled Area"), group);
        cbFilledArea->setObjectName(QStringLiteral("cbFilledArea"));
        // The box is checked before its signal is connected, so the initial state does not call
        // ApplySeriesVisibility while the subclass series do not exist yet.
        cbFilledArea->setChecked(Look.FilledAreaChecked);
        group->layout()->addWidget(cbFilledArea);
        connect(cbFilledArea, &QCheckBox::toggled, this, [this] {
            ApplySeriesVisibility();
            Redraw();
        });
    }
    return group;
}

QGroupBox* TformScan::BuildGain() {
    QGroupBox* group = Group(this, QStringLiteral("Gain"));
    labGain = new QLabel(group);
    labGain->setObjectName(QStringLiteral("labGain"));
    tbGain = ReachableSlider(group, "tbGain", GainMinimum, GainMaximum, GainReachableMaximum);
    labSEM = new QLabel(group);
    labSEM->setObjectName(QStringLiteral("labSEM"));
    tbSEM = ReachableSlider(group, "tbSEM", SEMMinimum, SEMMaximum, SEMReachableMaximum);
    // The SEM slider starts at its minimum.
    tbSEM->setValue(SEMMinimum);
    for (QWidget* w : {static_cast<QWidget*>(labGain), static_cast<QWidget*>(tbGain),
                       static_cast<QWidget*>(labSEM), static_cast<QWidget*>(tbSEM)})
        group->layout()->addWidget(w);
    connect(tbGain, &QSlider::valueChanged, this, &TformScan::UpdateGainLabels);
    connect(tbSEM, &QSlider::valueChanged, this, &TformScan::UpdateGainLabels);
    return group;
}

QGroupBox* TformScan::BuildControl(const TScanFormLook& Look) {
    QGroupBox* group = Group(this, QStringLiteral("Control"));
    btnStart = Button(group, "btnStart", QStringLiteral("Start"));
    btnStop = Button(group, "btnStop", QStringLiteral("Stop"));
    // Stop stays disabled until AcquiringChanged reports a running acquisition.
    btnStop->setEnabled(false);
    group->layout()->addWidget(btnStart);
    group->layout()->addWidget(btnStop);
    connect(btnStart, &QPushButton::clicked, this, &TformScan::Start);
    connect(btnStop, &QPushButton::clicked, this, &TformScan::Stop);
    if (Look.Adjust) {
        // The button exists only when the look asks for it; btnAdjust stays null otherwise, which
        // AcquiringChanged checks. No click handler is connected here.
        btnAdjust = Button(group, "btnAdjust", QStringLiteral("Adjust"));
        group->layout()->addWidget(btnAdjust);
    }
    return group;
}

QGroupBox* TformScan::BuildExport() {
    QGroupBox* group = Group(this, QStringLiteral("Export"));
    QPushButton* save = Button(group, "btnSave", QStringLiteral("Save as..."));
    QPushButton* print = Button(group, "btnPrint", QStringLiteral("Print"));
    group->layout()->addWidget(save);
    group->layout()->addWidget(print);
    connect(save, &QPushButton::clicked, this, &TformScan::SaveAs);
    connect(print, &QPushButton::clicked, this, &TformScan::Print);
    return group;
}

void TformScan::AddOptions(QWidget* Options) {
    // The first call inserts at index 0 and each later one just below the previous options, so all
    // options sit above "Chart options".
    FColumnLayout->insertWidget(FOptionsAdded++, Options);
}

bool TformScan::FilledAreaChecked() const {
    // Windows whose look has no "Filled Area" count as unchecked.
    return cbFilledArea != nullptr && cbFilledArea->isChecked();
}

void TformScan::UpdateGainLabels() {
    labGain->setText(GainLabel(tbGain->value()));
    labSEM->setText(SEMLabel(tbSEM->value()));
}

void TformScan::SetLogarithmic(bool On) {
    try {
        FChart->SetLeftAxisLogarithmic(On);
    } catch (const EChartAxisError&) {
        // A fixed range reaching down to zero or below has no logarithm: the axis follows the
        // readings again.
        FChart->SetAxisAutomatic(FChart->LeftAxis(), true);
        // Retried with the axis automatic; this second call is outside the try, so a second
        // failure leaves the method.
        FChart->SetLeftAxisLogarithmic(On);
    }
    Redraw();
}

void TformScan::SetGradient(bool On) {
    FGradient = On;
    if (!On) {
        FChart->setBackground(QBrush(FChart->Color()));
        return;
    }
    // In ObjectMode the 0 to 1 span runs from the chart's top to its bottom, fading from the chart
    // colour to that colour darkened by a factor of 1.12.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, FChart->Color());
    gradient.setColorAt(1, FChart->Color().darker(112));
    FChart->setBackground(QBrush(gradient));
}

void TformScan::Redraw() {
    FChart->InternalDraw();
}

// ---- control ----

void TformScan::Start() {
    // A second click or F10 during a scan does nothing.
    if (FAcquisition->Acquiring())
        return;
    // Options are read before the recovery copy is made and the acquisition started, so both see
    // the new values.
    ReadOptions();
    try {
        // The copy is made on the first start only and kept for every later one.
        if (!FRecovery)
            FRecovery = std::make_unique<TRecoveryCopy>(*FAcquisition);
    } catch (const Exception& e) {
        // The scan runs without its copy rather than not at all.
        ShowWarning(e.Message());
    }
    try {
        FAcquisition->Start();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowWarning(e.Message());
    }
    ApplySeriesVisibility();
    Redraw();
}

void TformScan::Stop() {
    FAcquisition->Stop();
    Redraw();
}

void TformScan::SaveAs() {
    FMain.Save(FChart, &Study(), Scan());
}

void TformScan::Print() {
    // The control column and the gradient are hidden for the print preview and restored once the
    // preview call returns.
    FColumn->hide();
    SetGradient(false);
    ShowChartPrintPreview(*FChart, this);
    SetGradient(true);
    FColumn->show();
}

// ---- routing ----

void TformScan::NewReading(double Value) {
    // A reading without a mass is passed on with mass 0 and index 0.
    FAcquisition->NewReading(Value, 0, 0);
}

void TformScan::NewReading(double Value, double Mass, int Index) {
    FAcquisition->NewReading(Value, Mass, Index);
}

void TformScan::ScanFinished() {
    FAcquisition->ScanFinished();
    Redraw();
}

// ---- drawing ----

void TformScan::MarkerMoved(double X) {
    FChart->SetMarkerPosition(X);
}

void TformScan::MassAxisMaximum(double Maximum) {
    // The minimum is capped at Maximum so the axis never ends below its start: a histogram from 50
    // has minimum 49.5, but a Maximum of 24 gives 24 to 24.
    const double minimum = std::min(MassAxisMinimum(), Maximum);
    FChart->SetAxisMinMax(FChart->BottomAxis(), minimum, Maximum);
}

void TformScan::LowerValueAxisMinimum(double Value) {
    // An automatic axis already spans the readings; only a range the user fixed comes down.
    QCPAxis* axis = FChart->LeftAxis();
    if (FChart->AxisAutomatic(axis) || !(Value < axis->range().lower))
        return;
    // A logarithmic axis cannot start at zero or below, so such a value leaves the range as it is.
    if (FChart->LeftAxisLogarithmic() && Value <= 0)
        return;
    FChart->SetAxisMinMax(axis, Value, axis->range().upper);
}

void TformScan::ValueAxisRange(double Minimum, double Maximum) {
    try {
        FChart->SetAxisMinMax(FChart->LeftAxis(), Minimum, Maximum);
    } catch (const EChartAxisError&) {
        // A margin below zero on a logarithmic axis: the axis keeps following the readings.
        FChart->SetAxisAutomatic(FChart->LeftAxis(), true);
    }
}

void TformScan::AcquiringChanged(bool Acquiring) {
    // Start and Adjust are enabled only while idle, and Stop only while acquiring.
    btnStart->setEnabled(!Acquiring);
    btnStop->setEnabled(Acquiring);
    if (btnAdjust != nullptr)
        btnAdjust->setEnabled(!Acquiring);
    Redraw();
}

// ---- lifetime ----

void TformScan::Register() {
    // Registration overwrites whatever window the connector named before.
    FMain.Connector().ScanWindow = this;
}

void TformScan::Unregister() {
    // A window that was already replaced does not clear its successor's registration.
    if (FMain.Connector().ScanWindow == this)
        FMain.Connector().ScanWindow = nullptr;
}

void TformScan::showEvent(QShowEvent* Event) {
    // Showing again registers again, undoing the Unregister in done.
    Register();
    QDialog::showEvent(Event);
}

void TformScan::done(int Result) {
    // Closing mid-scan ends the scan in the instrument too, so nothing keeps streaming.
    if (FAcquisition->Acquiring())
        Stop();
    Unregister();
    QDialog::done(Result);
}

bool TformScan::eventFilter(QObject* Watched, QEvent* Event) {
    // Only a real release of F10 counts; auto-repeat releases while the key is held are ignored.
    if (Event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F10 &&
        !static_cast<QKeyEvent*>(Event)->isAutoRepeat()) {
        auto* widget = qobject_cast<QWidget*>(Watched);
        // The key is consumed for any widget of this window even when Start is disabled, so F10
        // does nothing else there.
        if (widget != nullptr && widget->window() == this) {
            if (btnStart->isEnabled())
                btnStart->click();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
