// The main window on real widgets: the page flow and its back buttons, the virtual instrument,
// the keys, closing with and without the emission question, and Save by extension.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ChartSeam.h"
#include "app/ImportForm.h"
#include "app/LogForm.h"
#include "app/MainForm.h"
#include "chart/TamberlyChart.h"
#include "data/Studies.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/support/EventLoop.h"

namespace {

// Hooks is installed before Main is built, so every question or message the window raises is
// recorded rather than shown.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Main.CreateStartWindows();
        Main.show();
    }

    QPushButton* Button(const char* name) {
        auto* button = Main.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    QString Page() const { return Main.CurrentPage()->objectName(); }
    // Waits until the main connector has nothing queued or in flight.
    bool Drained() {
        return testsupport::WaitUntil(
            [this] { return !Main.Connector().Seized() && !Main.Connector().Seizing; });
    }

    THeadlessUiHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    TformMain Main;
};

}  // namespace

// Each path starts from the intro page, where the previous case's Back left it. Connecting just
// before Back shows that Back disconnects. No request may reach the hooks in any case.
TEST_F(MainWindowTest, PagesFollowTheButtonsAndEveryBackButtonReturnsToTheStartAndDisconnects) {
    EXPECT_EQ(Page(), "panIntro");
    EXPECT_EQ(Main.windowTitle(), "Quarvex Sorell");
    const struct {
        QStringList Path;  // buttons clicked from the start page
        QString Reached;
        const char* Back;
    } cases[] = {
        {{"btnDataAcquisition"}, "panInstrument", "btnBackInstrument"},
        {{"btnDataAcquisition", "btnYes"}, "panConnection", "btnBackConnection"},
        {{"btnDataAcquisition", "btnVirtual"}, "panScans", "btnBackScans"},
    };
    for (const auto& c : cases) {
        for (const QString& name : c.Path)
            Click(name.toLatin1().constData());
        EXPECT_EQ(Page(), c.Reached);
        Main.Instrument().Connect();
        Click(c.Back);
        EXPECT_EQ(Page(), "panIntro") << c.Back;
        EXPECT_FALSE(Main.Instrument().Connected()) << c.Back;
    }
    EXPECT_TRUE(Hooks.Requests().isEmpty()) << "nobody was asked anything";
}

TEST_F(MainWindowTest, TheVirtualInstrumentOnlySetsTheUnitsAndCannotSwitchTheEmission) {
    QStringList sent;
    // Replaces the relay's log callback to collect only the sent commands, without identifiers.
    Main.Relay().OnClientLine = [&](const QString& line) {
        if (line.startsWith(">>> "))
            sent << StripCommandID(line.mid(4));
    };
    Click("btnDataAcquisition");
    Click("btnVirtual");
    EXPECT_EQ(Page(), "panScans");
    EXPECT_TRUE(Main.UsingVirtualInstrument());
    EXPECT_TRUE(Main.InstrumentConnected());
    EXPECT_FALSE(Button("btnEmission")->isEnabled());
    EXPECT_EQ(Main.findChild<QLabel*>("labEmission")->text(), "Emission is ON");
    EXPECT_EQ(Button("btnEmission")->text(), "Turn Emission OFF");

    // Local sliders keep their values through SetupSliders: gain 2 in 0–5 and sem 800 in 700–2000,
    // ticking every 1 and every 100.
    QSlider gain(Qt::Horizontal), sem(Qt::Horizontal);
    gain.setRange(0, 5);
    gain.setValue(2);
    sem.setRange(700, 2000);
    sem.setValue(800);
    Main.SetupSliders(&gain, &sem);
    EXPECT_EQ(gain.value(), 2);
    EXPECT_EQ(sem.value(), 800);
    EXPECT_EQ(sem.tickInterval(), 100);
    EXPECT_EQ(gain.tickInterval(), 1);

    // Against the virtual instrument the only command sent is SET UNITS AMPS.
    Main.PrepareConnector(&gain, &sem, true);
    ASSERT_TRUE(Drained());
    EXPECT_EQ(sent, QStringList{"SET UNITS AMPS"});
    EXPECT_TRUE(Hooks.Requests().isEmpty());
}

// The first F10 leaves the intro page for the instrument page; the second picks the virtual
// instrument and reaches the scans.
TEST_F(MainWindowTest, F10ClicksTheFirstVisibleOfTheThreeMainChoices) {
    QTest::keyClick(&Main, Qt::Key_F10);
    EXPECT_EQ(Page(), "panInstrument");
    QTest::keyClick(&Main, Qt::Key_F10);
    EXPECT_EQ(Page(), "panScans");
    EXPECT_TRUE(Main.UsingVirtualInstrument());
}

// Ctrl+Shift+L does nothing; only Ctrl alone opens the log window.
TEST_F(MainWindowTest, CtrlLShowsTheLogWindowOnlyWithExactlyControl) {
    QTest::keyClick(&Main, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(Main.LogWindow()->isVisible());
    QTest::keyClick(&Main, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(Main.LogWindow()->isVisible());
}

// Closing the window directly never asks about the emission, even while it is on.
TEST_F(MainWindowTest, TheCloseBoxEndsWithoutTheEmissionQuestion) {
    Main.Instrument().SetConnected(true);
    Main.Instrument().Values().SetEmissionIsOn(true);
    Main.close();
    EXPECT_FALSE(Main.isVisible());
    EXPECT_TRUE(Hooks.Texts(urYesNo).isEmpty());
}

// The Close button asks once, and answering no still closes the window.
TEST_F(MainWindowTest, TheCloseButtonAsksAboutTheEmissionWhenItIsOn) {
    Main.Instrument().SetConnected(true);
    Main.Instrument().Values().SetEmissionIsOn(true);
    Hooks.YesNoAnswers.Queue.push_back(false);
    Click("btnClose");
    EXPECT_EQ(Hooks.Texts(urYesNo), QStringList{"Emission is on, would you like to turn it off?"});
    EXPECT_FALSE(Main.isVisible());
}

// The filter's extension is appended unless the name already ends with it, compared
// case-insensitively: "scan.txt" with the png filter becomes "scan.txt.png", while "scan.KZCS"
// with filter 4 stays as it is.
TEST_F(MainWindowTest, SaveAppendsTheFiltersExtensionAndWritesByIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::unique_ptr<QWidget> chart(ChartSeam().CreateChart(nullptr, QStringLiteral("Analogue scan")));
    chart->resize(320, 200);
    TStudy study;
    study.SetKind(skAnalogue);
    TScannedData* scan = study.AddScan();
    // Mass runs 1 + 0.5k and intensity 1e-12·(k % 5 + 1), so the last point, k = 19, is mass 10.5
    // and intensity 1e-12·5 = 5e-12.
    for (int k = 0; k < 20; ++k)
        scan->Add(1 + k * 0.5, 1e-12 * (k % 5 + 1));

    const struct {
        QString Chosen;
        int Filter;  // 0 png, 1 bmp, 2 tee, 3 csv, 4 kzcs
        QString Written;
    } cases[] = {
        {"scan", 0, "scan.png"},   {"scan.txt", 0, "scan.txt.png"}, {"picture", 1, "picture.bmp"},
        {"data", 3, "data.csv"},   {"study", 4, "study.kzcs"},      {"scan.KZCS", 4, "scan.KZCS"},
        {"chart", 2, "chart.tee"},
    };
    for (const auto& c : cases) {
        // Each Save consumes one queued answer: accepted, the chosen path and the filter index.
        Hooks.SaveAnswers.Queue.push_back({true, dir.filePath(c.Chosen), c.Filter});
        Main.Save(chart.get(), &study, scan);
        EXPECT_TRUE(QFile::exists(dir.filePath(c.Written))) << c.Written.toStdString();
    }
    EXPECT_FALSE(QImage(dir.filePath("scan.png")).isNull());
    EXPECT_EQ(scan->Title(), "Analogue scan") << "the scan takes the chart's title";
    EXPECT_TRUE(QFile(dir.filePath("data.csv")).size() > 0);

    // The study comes back through the import window.
    QString error;
    // The saved study reads back as one scan of 20 points whose last point matches the values
    // computed above.
    ASSERT_TRUE(Main.ImportWindow()->Load(dir.filePath("study.kzcs"), error)) << error.toStdString();
    const TStudy& imported = Main.ImportWindow()->Study();
    ASSERT_EQ(imported.Count(), 1);
    ASSERT_EQ(imported.GetItem(0)->Count(), 20);
    EXPECT_DOUBLE_EQ(imported.GetItem(0)->GetItem(19)->Mass(), 10.5);
    EXPECT_DOUBLE_EQ(imported.GetItem(0)->GetItem(19)->Intensity(), 5e-12);
    // ... and its chart's axes find the readings.
    auto* importChart = Main.ImportWindow()->findChild<TTamberlyChart*>(QStringLiteral("chart"));
    ASSERT_NE(importChart, nullptr);
    EXPECT_TRUE(importChart->BottomAxis()->range().contains(imported.GetItem(0)->GetItem(0)->Mass()));
    EXPECT_TRUE(importChart->BottomAxis()->range().contains(10.5));
    EXPECT_TRUE(importChart->LeftAxis()->range().contains(5e-12));

    // A native chart file is shown as stored and does not touch the study shown before.
    ASSERT_TRUE(Main.ImportWindow()->Load(dir.filePath("chart.tee"), error)) << error.toStdString();
    // Loading the native chart file leaves the study shown before unchanged: one scan of 20
    // points.
    EXPECT_EQ(Main.ImportWindow()->Study().Count(), 1);
    EXPECT_EQ(Main.ImportWindow()->Study().GetItem(0)->Count(), 20);

    // A name with an unknown extension writes nothing and says nothing.
    Hooks.SaveAnswers.Queue.push_back({true, dir.filePath("notes.txt"), -1});
    Main.Save(chart.get(), &study, nullptr);
    EXPECT_FALSE(QFile::exists(dir.filePath("notes.txt")));
    EXPECT_TRUE(Hooks.Texts(urWarning).isEmpty());
}
