// The scan windows on real widgets: each runs a pass or a round on the virtual instrument and
// against the simulated head over loopback TCP, draws its readings and keeps them in its study,
// stops cleanly (also when closed mid-scan), keeps a recovery copy while acquiring, and saves
// what it shows in every format the import reads back.
#include "app/scans/ScanWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/ImportForm.h"
#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "app/scans/AnalogueForm.h"
#include "app/scans/HistogramForm.h"
#include "app/scans/LeakForm.h"
#include "app/scans/TrendForm.h"
#include "chart/ChartSeries.h"
#include "chart/TamberlyChart.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/support/EventLoop.h"
#include "tools/headsim/HeadSimulator.h"

using namespace std::chrono_literals;

namespace {

// Names of the .kzcs files lying directly in the recovery folder; used to see recovery copies
// appear and go away.
QStringList RecoveryFiles() {
    return QDir(RecoveryFolder()).entryList({"*.kzcs"}, QDir::Files);
}

// The mass of each item in scan order, for comparing a scan with a literal list.
QList<double> Masses(const TScannedData& scan) {
    QList<double> masses;
    for (int i = 0; i < scan.Count(); ++i)
        masses << scan.GetItem(i)->Mass();
    return masses;
}

// Counts the passes (or rounds) an acquisition finishes while it lives.
struct TPassCounter : TAcquisitionObserver {
    // Registers on construction and unregisters in the destructor; it holds a reference, so it
    // must be destroyed before the acquisition it watches.
    explicit TPassCounter(TScanAcquisition& acquisition)
        : Acquisition(acquisition) {
        Acquisition.AddObserver(this);
    }
    ~TPassCounter() override { Acquisition.RemoveObserver(this); }
    // Called by the acquisition each time a pass or round finishes; tests poll Passes through a
    // const reference while the event loop runs.
    void PassFinished() override { ++Passes; }

    TScanAcquisition& Acquisition;
    int Passes = 0;
};

// The main window on the virtual instrument or connected to the simulated head over TCP.
class ScanWindowTest : public ::testing::Test {
protected:
    // The start windows hold btnVirtual and the controls the helpers below use, so they are
    // created before any test runs.
    ScanWindowTest() { Main.CreateStartWindows(); }
    // Runs before the members are destroyed, so the instrument is disconnected while Main and Sim
    // still exist.
    ~ScanWindowTest() override { Main.Connection().DisconnectInstrument(false); }

    void UseVirtualInstrument() {
        Main.findChild<QPushButton*>(QStringLiteral("btnVirtual"))->click();
        ASSERT_TRUE(Main.UsingVirtualInstrument());
    }
    // What the connection step does for a TCP/IP adapter, then a first command that connects.
    void UseSimulatedHead() {
        // Port 0 lets the system choose a free port, which TcpPort then reports for the
        // connection's settings.
        ASSERT_TRUE(Sim.ListenTcp(0)) << Sim.ErrorString().toStdString();
        // The same type goes both to the main window's field and to the connection's settings.
        Main.connection_type = 1;
        Main.Connection().Config.ConnectionType = 1;
        Main.Connection().Host = QStringLiteral("127.0.0.1");
        Main.Connection().Port = Sim.TcpPort();
        TSorellConnector& connector = Main.Connector();
        // The first command makes the connection; the wait below ends when the connector neither
        // holds nor is taking the instrument.
        connector.GetInstrumentStatus(true);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !connector.Seized() && !connector.Seizing; }, 30s));
        // A failed connection shows up only in LastError, so it is checked after the wait.
        ASSERT_TRUE(connector.LastError.isEmpty()) << connector.LastError.toStdString();
    }

    // A missing child is reported with its name, and null is returned rather than stopping the
    // test.
    template <typename T = QWidget>
    static T* Child(const QWidget& window, const char* name) {
        auto* child = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static void Click(const QWidget& window, const char* name) {
        // mouseClick sends a press and release at the button's centre, so a disabled button
        // ignores it as it would a user's click.
        QTest::mouseClick(Child<QPushButton>(window, name), Qt::LeftButton);
    }
    // Waits until the window is idle again and the connector has nothing left to send.
    bool WaitIdle(const TformScan& window, std::chrono::milliseconds timeout = 60s) {
        return testsupport::WaitUntil(
            [&] {
                return Child<QPushButton>(window, "btnStart")->isEnabled() &&
                       Main.Connector().Commands->Count() == 0 && !Main.Connector().Seized();
            },
            timeout);
    }

    THeadlessUiHooks Hooks;
    // Declared after Hooks, so the hooks are installed once Hooks exists and removed before it is
    // destroyed.
    TScopedUiHooks Installed{Hooks};
    headsim::HeadSimulator Sim{7};
    // Last member: it is created with the hooks already installed and destroyed first.
    TformMain Main;
};

// Every kind is checked against the same list of captions, sizes, chart settings and controls,
// then the three kinds with their own defaults are built directly.
TEST_F(ScanWindowTest, EachWindowShowsItsTextsDefaultsAndSeries) {
    UseVirtualInstrument();
    const struct {
        TScanWindowKind Kind;
        QString Caption;
        int MinimumHeight;
        QString BottomTitle;
        bool Legend;
        bool Adjust;
        int FilledArea;  // -1 none, else checked
    } cases[] = {
        {TScanWindowKind::Analogue, "Analogue scan", 680, "Mass", false, true, 1},
        {TScanWindowKind::Histogram, "Histogram scan", 650, "Mass", false, false, -1},
        {TScanWindowKind::Trend, "Trend scan", 700, "Time", true, false, -1},
        {TScanWindowKind::Leak, "Leak scan", 650, "Time", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption.toStdString());
        // The unique_ptr destroys each window at the end of its iteration, which is what clears
        // ScanWindow checked after the loop.
        const std::unique_ptr<TformScan> window = CreateScanWindow(Main, c.Kind);
        EXPECT_EQ(Main.Connector().ScanWindow, window.get()) << "registered while it lives";
        EXPECT_EQ(window->windowTitle(), c.Caption);
        EXPECT_EQ(window->minimumSize(), QSize(650, c.MinimumHeight));
        TTamberlyChart* chart = window->Chart();
        EXPECT_EQ(chart->Title(), c.Caption);
        EXPECT_EQ(chart->LeftAxis()->label(), "Current");
        EXPECT_TRUE(chart->LeftAxisExponentLabels());
        EXPECT_EQ(chart->BottomAxis()->label(), c.BottomTitle);
        // Exactly the kinds whose bottom axis is "Time" plot against date and time.
        EXPECT_EQ(chart->BottomAxisDateTime(), c.BottomTitle == "Time");
        EXPECT_EQ(chart->LegendVisible(), c.Legend);
        if (c.BottomTitle == "Mass") {
            EXPECT_DOUBLE_EQ(chart->BottomAxis()->range().upper, 24);
            EXPECT_TRUE(chart->MarkerVisible());
        }
        EXPECT_EQ(window->findChild<QPushButton*>("btnAdjust") != nullptr, c.Adjust);
        auto* filled = window->findChild<QCheckBox*>("cbFilledArea");
        // A kind without the box maps to -1; otherwise the checked state as 0 or 1 is compared
        // with FilledArea.
        EXPECT_EQ(filled == nullptr ? -1 : int(filled->isChecked()), c.FilledArea);
        EXPECT_TRUE(Child<QPushButton>(*window, "btnStart")->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(*window, "btnStop")->isEnabled());
        for (const char* name : {"btnSave", "btnPrint"})
            EXPECT_NE(window->findChild<QPushButton*>(name), nullptr) << name;
        EXPECT_EQ(Child<QLabel>(*window, "labGain")->text(), "100M x2");
        EXPECT_EQ(Child<QLabel>(*window, "labSEM")->text(), "SEM : off");
        EXPECT_GE(window->ControlColumn()->minimumWidth(), 171);
    }
    EXPECT_EQ(Main.Connector().ScanWindow, nullptr) << "cleared when the window goes";

    // Default range 10 to 50 with five increments and 0.1 chosen; the filled area starts checked,
    // so the area series is active and the line is not.
    TformAnalogue analogue(Main);
    EXPECT_EQ(Child<QSpinBox>(analogue, "edStartMass")->value(), 10);
    EXPECT_EQ(Child<QSpinBox>(analogue, "edEndMass")->value(), 50);
    auto* increment = Child<QComboBox>(analogue, "cbIncrement");
    ASSERT_EQ(increment->count(), 5);
    EXPECT_EQ(increment->currentText(), "0.1");
    EXPECT_EQ(analogue.AreaSeries()->Color(), QColor(Qt::gray));
    EXPECT_EQ(analogue.LineSeries()->LineWidth(), 2);
    EXPECT_TRUE(analogue.AreaSeries()->Active());
    EXPECT_FALSE(analogue.LineSeries()->Active());

    TformTrend trend(Main);
    // Five rows in one column; rows 0 and 2 hold 18 and 32 and row 3 is empty by default.
    QTableWidget* grid = trend.MassGrid();
    ASSERT_EQ(grid->rowCount(), 5);
    ASSERT_EQ(grid->columnCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "18");
    EXPECT_EQ(grid->item(2, 0)->text(), "32");
    EXPECT_EQ(grid->item(3, 0)->text(), "");
    EXPECT_EQ(Child<QSpinBox>(trend, "edInterval")->value(), 5);

    TformLeak leak(Main);
    EXPECT_EQ(Child<QSpinBox>(leak, "edMass")->value(), 44);
}

// Both sliders have a larger maximum than the keyboard reaches: End stops gain at 4 of 5 and SEM
// at 800 of 2000.
TEST_F(ScanWindowTest, TheGainSlidersStopAtTheirReachableEndAndLabelTheirPositions) {
    UseVirtualInstrument();
    TformHistogram window(Main);
    auto* gain = Child<QSlider>(window, "tbGain");
    auto* sem = Child<QSlider>(window, "tbSEM");
    EXPECT_EQ(gain->maximum(), 5);
    EXPECT_EQ(sem->maximum(), 2000);
    gain->setFocus();
    QTest::keyClick(gain, Qt::Key_End);
    EXPECT_EQ(gain->value(), 4) << "the user reaches 0 to 4";
    EXPECT_EQ(Child<QLabel>(window, "labGain")->text(), "10G x16");
    // keyClick goes straight to the widget, so the SEM slider needs no focus of its own.
    QTest::keyClick(sem, Qt::Key_End);
    EXPECT_EQ(sem->value(), 800);
    EXPECT_EQ(Child<QLabel>(window, "labSEM")->text(), "SEM : 800V");
    // Setting position 5 from code is accepted and labelled.
    gain->setValue(5);
    EXPECT_EQ(Child<QLabel>(window, "labGain")->text(), "100G x16") << "a program may set position 5";
}

// One pass from 10 to 20 by 0.2 on the virtual instrument, then saves in four formats and reads
// two of them back through the import window.
TEST_F(ScanWindowTest, AnAnaloguePassOnTheVirtualInstrumentFillsChartAndStudyAndSavesInEveryFormat) {
    UseVirtualInstrument();
    TformAnalogue window(Main);
    window.resize(900, 700);
    window.show();
    Child<QSpinBox>(window, "edEndMass")->setValue(20);
    Child<QComboBox>(window, "cbIncrement")->setCurrentText("0.2");
    EXPECT_TRUE(RecoveryFiles().isEmpty());
    Click(window, "btnStart");
    // While acquiring, Start and Adjust are off and Stop is on; Adjust comes back once the pass
    // ends.
    EXPECT_FALSE(Child<QPushButton>(window, "btnStart")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(window, "btnAdjust")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(window, "btnStop")->isEnabled());
    ASSERT_TRUE(WaitIdle(window)) << "the pass ends by itself";
    EXPECT_TRUE(Child<QPushButton>(window, "btnAdjust")->isEnabled());

    const TScannedData& scan = *window.Scan();
    // (20 − 10) / 0.2 + 1 = 51 points, the last at 20 within rounding.
    ASSERT_EQ(scan.Count(), 51) << "10 to 20 by 0.2";
    EXPECT_DOUBLE_EQ(scan.GetItem(0)->Mass(), 10);
    EXPECT_NEAR(scan.GetItem(50)->Mass(), 20, 1e-9);
    ASSERT_EQ(window.AreaSeries()->Count(), 51);
    ASSERT_EQ(window.LineSeries()->Count(), 51);
    // The area shows the smoothed scan; the line the readings as they came.
    EXPECT_DOUBLE_EQ(window.AreaSeries()->YValue(10), scan.GetItem(10)->Intensity());
    // At least one point from 3 to 49 must differ between the line and the scan; the ends of the
    // range are left out of the comparison.
    bool smoothedDiffers = false;
    for (int i = 3; i < 50; ++i)
        smoothedDiffers |= window.LineSeries()->YValue(i) != scan.GetItem(i)->Intensity();
    EXPECT_TRUE(smoothedDiffers);
    // The bottom axis ends at the end mass and the marker stands on the last point read.
    EXPECT_DOUBLE_EQ(window.Chart()->BottomAxis()->range().upper, 20);
    EXPECT_NEAR(window.Chart()->MarkerPosition(), 20, 1e-9);
    ASSERT_EQ(RecoveryFiles().size(), 1) << "the pass's copy is kept while the window is open";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QString Name;
        int Filter;  // 0 png, 1 bmp, 2 tee, 3 csv, 4 kzcs
    } saves[] = {{"pass.kzcs", 4}, {"pass.csv", 3}, {"pass.png", 0}, {"pass.tee", 2}};
    for (const auto& s : saves) {
        // Each Save click takes one queued answer; the filter indices follow the list noted in the
        // struct above.
        Hooks.SaveAnswers.Queue.push_back({true, dir.filePath(s.Name), s.Filter});
        Click(window, "btnSave");
        EXPECT_TRUE(QFile::exists(dir.filePath(s.Name))) << s.Name.toStdString();
    }
    // No warning was raised by any of the four saves.
    EXPECT_TRUE(Hooks.Texts(urWarning).isEmpty()) << Hooks.Texts(urWarning).join(" | ").toStdString();
    EXPECT_EQ(scan.Title(), "Analogue scan") << "the scan is named after the chart";
    EXPECT_FALSE(QImage(dir.filePath("pass.png")).isNull());
    QFile csv(dir.filePath("pass.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // At least one line per point, 51 here.
    EXPECT_GE(csv.readAll().count('\n'), 51);

    QString error;
    ASSERT_TRUE(Main.ImportWindow()->Load(dir.filePath("pass.kzcs"), error)) << error.toStdString();
    const TStudy& imported = Main.ImportWindow()->Study();
    EXPECT_EQ(imported.Kind(), skAnalogue);
    ASSERT_EQ(imported.Count(), 1);
    ASSERT_EQ(imported.GetItem(0)->Count(), 51);
    // The tolerance is relative: 1e-8 of the intensity's size.
    EXPECT_NEAR(imported.GetItem(0)->GetItem(7)->Intensity(), scan.GetItem(7)->Intensity(),
                std::abs(scan.GetItem(7)->Intensity()) * 1e-8);

    ASSERT_TRUE(Main.ImportWindow()->Load(dir.filePath("pass.tee"), error)) << error.toStdString();
    auto* shown = qobject_cast<TTamberlyChart*>(Main.ImportWindow()->Chart());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Title(), "Analogue scan");
    int points = 0;
    for (int i = 0; i < shown->SeriesCount(); ++i)
        points += shown->Series(i)->Count();
    // 51 points in each of the two series.
    EXPECT_EQ(points, 102) << "both series with every point";
}

// Continuous from 10 to 14 at the default 0.1 gives (14 − 10) / 0.1 + 1 = 41 points a pass; with
// the filled area off, the line series is the one drawn.
TEST_F(ScanWindowTest, AContinuousAnalogueScanRepaintsItsPointsAndStopsCleanly) {
    UseVirtualInstrument();
    TformAnalogue window(Main);
    window.show();
    Child<QSpinBox>(window, "edEndMass")->setValue(14);
    Child<QCheckBox>(window, "cbContinuous")->setChecked(true);
    Child<QCheckBox>(window, "cbFilledArea")->setChecked(false);
    // Declared after the window, so it is destroyed first and unregisters while the acquisition
    // still exists.
    TPassCounter counter(window.Acquisition());
    const int& passes = counter.Passes;
    Click(window, "btnStart");
    EXPECT_FALSE(window.AreaSeries()->Active());
    EXPECT_TRUE(window.LineSeries()->Active());
    // Two passes prove the scan repeats rather than ending after one.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return passes >= 2; }, 60s));
    EXPECT_TRUE(window.Acquisition().Acquiring());
    EXPECT_EQ(window.LineSeries()->Count(), 41) << "a continuous display does not grow";
    Click(window, "btnStop");
    // Stop flips the buttons at once; the connector may still be busy, hence WaitIdle.
    EXPECT_TRUE(Child<QPushButton>(window, "btnStart")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(window, "btnStop")->isEnabled());
    ASSERT_TRUE(WaitIdle(window));
    const int shown = window.LineSeries()->Count();
    testsupport::ProcessEventsFor(300ms);
    EXPECT_EQ(window.LineSeries()->Count(), shown) << "nothing arrives after Stop";
    // A pass cut short by Stop may leave fewer than 41 points, never more.
    EXPECT_LE(shown, 41);
}

// Masses 27, 28 and 29 give three bars; after three passes there are still three, each pass
// writing over the last.
TEST_F(ScanWindowTest, AContinuousHistogramWritesOverItsBarsAndStopsCleanly) {
    UseVirtualInstrument();
    TformHistogram window(Main);
    window.show();
    Child<QSpinBox>(window, "edStartMass")->setValue(27);
    Child<QSpinBox>(window, "edEndMass")->setValue(29);
    Child<QCheckBox>(window, "cbContinuous")->setChecked(true);
    TPassCounter counter(window.Acquisition());
    const int& passes = counter.Passes;
    Click(window, "btnStart");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return passes >= 3; }, 60s));
    EXPECT_EQ(window.Bars()->Count(), 3) << "the bars of the last pass are written over";
    // Only the first mass is compared, since a new pass may not have refilled the rest yet.
    EXPECT_EQ(Masses(*window.Scan()).mid(0, 1), QList<double>{27});
    EXPECT_LE(window.Scan()->Count(), 3) << "the scan holds one pass";
    Click(window, "btnStop");
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(window.Bars()->Count(), 3);
}

TEST_F(ScanWindowTest, ClosingAWindowMidScanStopsTheScanAndRemovesItsRecoveryCopy) {
    UseVirtualInstrument();
    {
        // The window lives only in this block, so its destruction is part of what is checked after
        // it.
        TformAnalogue window(Main);
        window.show();
        Child<QCheckBox>(window, "cbContinuous")->setChecked(true);
        Click(window, "btnStart");
        ASSERT_TRUE(testsupport::WaitUntil([&] { return window.Scan()->Count() > 3; }, 30s));
        ASSERT_NE(window.Recovery(), nullptr);
        // The copy is written while the scan goes on.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return window.Recovery()->Saves > 0; }, 15s));
        EXPECT_TRUE(QFile::exists(window.Recovery()->FileName()));
        window.close();
        // close() stops the acquisition and unregisters the window at once, before the destructor
        // runs.
        EXPECT_FALSE(window.Acquisition().Acquiring());
        EXPECT_EQ(Main.Connector().ScanWindow, nullptr);
    }
    // Once the window is gone its recovery copy is gone too.
    EXPECT_TRUE(RecoveryFiles().isEmpty());
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Main.Connector().Commands->Count() == 0 && !Main.Connector().Seized(); }, 30s));
}

// The timer is queued before the click; it runs inside the modal window's own event loop, and
// closing the window ends that loop so the click returns.
TEST_F(ScanWindowTest, TheScanButtonOpensTheWindowModallyAndF10StartsIt) {
    UseVirtualInstrument();
    InstallScanWindows();
    bool seen = false;
    QTimer::singleShot(0, &Main, [&] {
        auto* window = qobject_cast<TformHistogram*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_EQ(Main.Connector().ScanWindow, window);
        EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
        Child<QSpinBox>(*window, "edStartMass")->setValue(10);
        Child<QSpinBox>(*window, "edEndMass")->setValue(12);
        // The F10 release goes to a spin box inside the window, not to the window itself; Start
        // turning disabled shows the scan began.
        QTest::keyRelease(Child<QSpinBox>(*window, "edEndMass"), Qt::Key_F10);
        EXPECT_FALSE(Child<QPushButton>(*window, "btnStart")->isEnabled()) << "F10 clicked Start";
        // Masses 10 to 12 give the three bars checked next.
        EXPECT_TRUE(WaitIdle(*window));
        EXPECT_EQ(window->Bars()->Count(), 3);
        window->close();
    });
    Main.ShowScanPage();
    Child<QToolButton>(Main, "btnHistogram")->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Main.Connector().ScanWindow, nullptr);
    // Clears the open hook the scan button went through, so later tests do not open windows
    // through it.
    MainWindowHooks().OpenScanWindow = nullptr;
}

TEST_F(ScanWindowTest, AdjustHandsTheWindowsScanToTheAlignmentWindow) {
    UseVirtualInstrument();
    TformAnalogue window(Main);
    const TScannedData* shown = nullptr;
    // The hook receives the main window and a reference to the window's own scan, not a copy of
    // it.
    MainWindowHooks().ShowAlignment = [&](TformMain& main, const TScannedData& scan) {
        EXPECT_EQ(&main, &Main);
        shown = &scan;
    };
    Click(window, "btnAdjust");
    EXPECT_EQ(shown, window.Scan());
    MainWindowHooks().ShowAlignment = nullptr;

    // Without the alignment window in the build the user is told so.
    Click(window, "btnAdjust");
    EXPECT_EQ(Hooks.Texts(urMessageDialog),
              QStringList{"The alignment adjustment is not part of this build of Sorell."});
}

TEST_F(ScanWindowTest, PrintHidesTheControlsAndGradientWhileThePreviewIsOpen) {
    UseVirtualInstrument();
    TformLeak window(Main);
    window.show();
    bool checked = false;
    // Runs inside the print preview's modal loop, while the controls and gradient are hidden.
    QTimer::singleShot(0, &window, [&] {
        QWidget* preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->objectName(), "ChartPrintPreview");
        EXPECT_FALSE(window.ControlColumn()->isVisible());
        EXPECT_FALSE(window.GradientShown());
        checked = true;
        preview->close();
    });
    Click(window, "btnPrint");
    EXPECT_TRUE(checked);
    // Both come back once the preview closes.
    EXPECT_TRUE(window.ControlColumn()->isVisible());
    EXPECT_TRUE(window.GradientShown());
}

// Whole masses 12 to 18 give seven bars, one per reading, against the simulated head.
TEST_F(ScanWindowTest, AHistogramPassAgainstTheSimulatedHeadDrawsABarPerMass) {
    UseSimulatedHead();
    TformHistogram window(Main);
    window.show();
    Child<QSpinBox>(window, "edStartMass")->setValue(12);
    Child<QSpinBox>(window, "edEndMass")->setValue(18);
    Click(window, "btnStart");
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(Masses(*window.Scan()), (QList<double>{12, 13, 14, 15, 16, 17, 18}));
    ASSERT_EQ(window.Bars()->Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(window.Bars()->YValue(i), window.Scan()->GetItem(i)->Intensity()) << i;
    // The axis ends half a mass past the last bar: 18 + 0.5.
    EXPECT_DOUBLE_EQ(window.Chart()->BottomAxis()->range().upper, 18.5);
    EXPECT_DOUBLE_EQ(window.Chart()->MarkerPosition(), 18);
    EXPECT_TRUE(Main.Connector().LastError.isEmpty()) << Main.Connector().LastError.toStdString();
}

// Rows 0 and 1 are numbers, row 2 is "abc" and rows 3 and 4 are empty, so only two series are
// made.
TEST_F(ScanWindowTest, ATrendRoundAgainstTheSimulatedHeadDrawsALinePerNumericRow) {
    UseSimulatedHead();
    TformTrend window(Main);
    window.show();
    QTableWidget* grid = window.MassGrid();
    // Written in the system locale so the grid parses it with the locale's decimal separator.
    grid->item(1, 0)->setText(QLocale::system().toString(28.5, 'f', 1));
    grid->item(2, 0)->setText(QStringLiteral("abc"));
    Click(window, "btnStart");
    TTamberlyChart* chart = window.Chart();
    ASSERT_EQ(chart->SeriesCount(), 2);
    EXPECT_EQ(chart->Series(0)->Title(), "Mass 18");
    // The title shows the mass with two decimals, such as 28.50 where the point is the separator.
    EXPECT_EQ(chart->Series(1)->Title(), "Mass " + QLocale::system().toString(28.5, 'f', 2));
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return chart->Series(0)->Count() >= 1 && chart->Series(1)->Count() >= 1; }, 30s));
    const TStudy& study = window.Study();
    ASSERT_EQ(study.Count(), 2);
    // The study keeps one scan per series, each with the same number of readings as its series.
    EXPECT_EQ(study.GetItem(0)->Count(), chart->Series(0)->Count());
    EXPECT_TRUE(chart->Series(0)->DateTimeX());
    Click(window, "btnStop");
    // Stop ends the round at once; the connector is left to drain.
    EXPECT_FALSE(window.Trend().Running);
    ASSERT_TRUE(WaitIdle(window));

    // A second start with one row fewer keeps one series, named for its mass.
    grid->item(1, 0)->setText(QString());
    Click(window, "btnStart");
    ASSERT_EQ(chart->SeriesCount(), 1);
    EXPECT_EQ(chart->Series(0)->Title(), "Mass 18");
    Click(window, "btnStop");
    ASSERT_TRUE(WaitIdle(window));
}

// Follows mass 28 until Stop; every reading goes into the scan and into both series.
TEST_F(ScanWindowTest, ALeakScanAgainstTheSimulatedHeadFollowsItsMassUntilStopped) {
    UseSimulatedHead();
    TformLeak window(Main);
    window.show();
    Child<QSpinBox>(window, "edMass")->setValue(28);
    Click(window, "btnStart");
    EXPECT_TRUE(window.LineSeries()->Active());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return window.Scan()->Count() >= 3; }, 30s));
    Click(window, "btnStop");
    EXPECT_TRUE(Child<QPushButton>(window, "btnStart")->isEnabled());
    ASSERT_TRUE(WaitIdle(window));
    const int taken = window.Scan()->Count();
    EXPECT_EQ(window.LineSeries()->Count(), taken);
    EXPECT_EQ(window.AreaSeries()->Count(), taken);
    // Per the message, the Mass() of later items is not below that of the first one.
    EXPECT_GE(window.Scan()->GetItem(taken - 1)->Mass(), window.Scan()->GetItem(0)->Mass())
        << "readings stand at the time they came";
    testsupport::ProcessEventsFor(300ms);
    // The count holds after 300 ms, so nothing arrived once Stop was clicked.
    EXPECT_EQ(window.Scan()->Count(), taken) << "the head stopped streaming";

    QTemporaryDir dir;
    // Filter 4 saves as .kzcs and adds the extension to "leak", giving the file loaded next.
    Hooks.SaveAnswers.Queue.push_back({true, dir.filePath("leak"), 4});
    Click(window, "btnSave");
    QString error;
    ASSERT_TRUE(Main.ImportWindow()->Load(dir.filePath("leak.kzcs"), error)) << error.toStdString();
    ASSERT_EQ(Main.ImportWindow()->Study().Count(), 1);
    EXPECT_EQ(Main.ImportWindow()->Study().GetItem(0)->Count(), taken);
}

}  // namespace
