// The alignment window on real widgets: the proposal from a scan's peaks, the position that
// follows a changed mass, "Adjust" and "Restore default" on the main window's adjustment, two
// rows of one mass refused, and the hooks that create and show it for the main window.
#include "app/adjust/AdjustForm.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "app/adjust/AdjustHooks.h"
#include "data/Studies.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PeakScans.h"

namespace {

using testsupport::FillTriangularPeaks;

// Each test gets the alignment window on real widgets, with headless UI hooks catching its
// messages. The adjustment is global state, so it is reset to slope 1 and offset 0 before and
// after each test to keep it from leaking into the next.
class AlignmentWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MassAdjustmentK = 1.0;
        MassAdjustmentD = 0.0;
    }
    void TearDown() override {
        MassAdjustmentK = 1.0;
        MassAdjustmentD = 0.0;
    }

    // Rows are found by object name: edMass1 and edPosition1 for the first row.
    QSpinBox* Mass(int row) { return Window.findChild<QSpinBox*>(QStringLiteral("edMass%1").arg(row)); }
    QDoubleSpinBox* Position(int row) {
        return Window.findChild<QDoubleSpinBox*>(QStringLiteral("edPosition%1").arg(row));
    }
    void Click(const char* name) {
        auto* button = Window.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Types the two rows as the user would: each mass, then its position.
    void TypeRows(TAlignmentRow first, TAlignmentRow second) {
        // Each position is set after its mass, because changing a mass moves the position to the
        // apex of a peak near it.
        Mass(1)->setValue(first.Mass);
        Position(1)->setValue(first.ActualPosition);
        Mass(2)->setValue(second.Mass);
        Position(2)->setValue(second.ActualPosition);
    }
    // The rows as the window shows them.
    std::pair<TAlignmentRow, TAlignmentRow> Shown() {
        return {{Mass(1)->value(), Position(1)->value()}, {Mass(2)->value(), Position(2)->value()}};
    }

    THeadlessUiHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    TformAdjust Window;
};

}  // namespace

TEST_F(AlignmentWindowTest, ShowsTheCaptionTextsAndDefaults) {
    EXPECT_EQ(Window.windowTitle(), "Alignment Adjustment");
    for (const char* name : {"btnAdjust", "btnRestore", "btnCancel"})
        EXPECT_NE(Window.findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(Window.findChild<QPushButton*>("btnRestore")->text(), "Restore default");
    EXPECT_EQ(Shown(), std::make_pair(TAlignmentRow{10, 10.0}, TAlignmentRow{10, 10.0}));
    EXPECT_EQ(Position(1)->decimals(), 2);
    EXPECT_DOUBLE_EQ(Position(1)->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(Position(1)->maximum(), 500);
}

TEST_F(AlignmentWindowTest, ShowProposesThePeaksAndAdjustFitsTheLine) {
    TScannedData scan;
    FillTriangularPeaks(scan, {{28.2, 5}, {18.1, 10}});
    std::pair<TAlignmentRow, TAlignmentRow> proposed;
    // Show runs modally, so the user's part is queued to run inside its event loop once the window
    // is up.
    QTimer::singleShot(0, &Window, [&] {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return Window.isVisible(); }));
        proposed = Shown();
        // The user corrects the positions read off the chart and presses "Adjust".
        Position(1)->setValue(18.4);
        Position(2)->setValue(28.4);
        Click("btnAdjust");
    });
    EXPECT_EQ(Window.Show(scan), QDialog::Accepted);
    // The peaks are proposed in mass order, each at its apex position and named by its rounded
    // mass.
    EXPECT_EQ(proposed, std::make_pair(TAlignmentRow{18, 18.1}, TAlignmentRow{28, 28.2}));
    // The fit matches position = K × mass + D: 18.4 = 18K + D and 28.4 = 28K + D give K = 1 and D
    // = 0.4.
    EXPECT_NEAR(MassAdjustmentK, 1, 1E-9);
    EXPECT_NEAR(MassAdjustmentD, 0.4, 1E-9);
    EXPECT_EQ(Hooks.Texts(urWarning), QStringList{"Adjustment applied, please re-scan to see the effect."});
}

TEST_F(AlignmentWindowTest, AChangedMassTakesThePositionOfItsPeak) {
    TScannedData scan;
    FillTriangularPeaks(scan, {{28.2, 5}, {18.1, 10}});
    Window.Propose(scan);
    Mass(2)->setValue(29);
    EXPECT_DOUBLE_EQ(Position(2)->value(), 28.2) << "the apex near the entered mass";
    Mass(2)->setValue(35);
    EXPECT_DOUBLE_EQ(Position(2)->value(), 35) << "no peak there: the mass itself";
    Position(2)->setValue(35.3);
    // A position typed after the mass change is kept as typed.
    EXPECT_EQ(Window.Alignment().Rows[1], (TAlignmentRow{35, 35.3}));
}

TEST_F(AlignmentWindowTest, AScanWithoutValidPeaksLeavesTheRows) {
    TypeRows({18, 18.4}, {28, 28.4});
    // A flat scan has no valid peak and an empty one has no points; neither changes what was
    // typed.
    TScannedData flat;
    FillTriangularPeaks(flat, {});
    TScannedData empty;
    for (const TScannedData* scan : {&flat, &empty}) {
        Window.Propose(*scan);
        EXPECT_EQ(Shown(), std::make_pair(TAlignmentRow{18, 18.4}, TAlignmentRow{28, 28.4}));
        EXPECT_EQ(Window.Alignment().Rows[0], (TAlignmentRow{18, 18.4}));
        EXPECT_EQ(Window.Alignment().Rows[1], (TAlignmentRow{28, 28.4}));
    }
}

TEST_F(AlignmentWindowTest, RestoreDefaultSwitchesTheAdjustmentOffAndAdjustStartsFromThere) {
    MassAdjustmentK = 1.02;
    MassAdjustmentD = 0.4;
    Window.show();
    // Restore default sets the slope to zero, keeps the offset, and closes the window as accepted.
    Click("btnRestore");
    EXPECT_EQ(MassAdjustmentK, 0);
    EXPECT_EQ(MassAdjustmentD, 0.4) << "the offset stays";
    EXPECT_FALSE(Window.isVisible());
    EXPECT_EQ(Window.result(), QDialog::Accepted);

    // With the adjustment off the actual positions are taken as they are.
    Window.show();
    TypeRows({18, 18.4}, {28, 28.4});
    // The same rows as in the Show test give the same fit here, although the slope started at 0.
    Click("btnAdjust");
    EXPECT_NEAR(MassAdjustmentK, 1, 1E-9);
    EXPECT_NEAR(MassAdjustmentD, 0.4, 1E-9);
}

TEST_F(AlignmentWindowTest, TwoRowsOfOneMassKeepTheAdjustmentAndSayWhy) {
    MassAdjustmentK = 1.01;
    MassAdjustmentD = 0.2;
    Window.show();
    TypeRows({28, 28.4}, {28, 28.6});
    // Two rows of mass 28 give no line to fit, so the adjustment is left unchanged.
    Click("btnAdjust");
    EXPECT_EQ(MassAdjustmentK, 1.01);
    EXPECT_EQ(MassAdjustmentD, 0.2);
    EXPECT_EQ(Hooks.Texts(urWarning),
              QStringList{"Both rows name mass 28. Choose two different masses to adjust the alignment."});
    EXPECT_TRUE(Window.isVisible()) << "open for another mass";

    // "Cancel" closes without a change.
    Click("btnCancel");
    EXPECT_FALSE(Window.isVisible());
    EXPECT_EQ(Window.result(), QDialog::Rejected);
    EXPECT_EQ(MassAdjustmentK, 1.01);
}

// The main window's hooks are saved and put back at the end so later tests see them unchanged; the
// inner block destroys the main window before that happens.
TEST(AlignmentWindowHooks, TheMainWindowCreatesTheWindowAndShowsItForAScan) {
    const TMainWindowHooks previous = MainWindowHooks();
    InstallAlignmentHooks();
    THeadlessUiHooks hooks;
    const TScopedUiHooks installed(hooks);
    {
        TformMain main;
        // No alignment window exists until the start windows are created.
        EXPECT_EQ(AlignmentWindow(main), nullptr);
        main.CreateStartWindows();
        TformAdjust* window = AlignmentWindow(main);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isVisible());

        TScannedData scan;
        FillTriangularPeaks(scan, {{28.2, 5}, {18.2, 10}});
        // ShowAlignment shows the window modally, so Cancel is queued to press it once visible;
        // the rows still keep the proposal from the scan.
        QTimer::singleShot(0, window, [window] {
            ASSERT_TRUE(testsupport::WaitUntil([window] { return window->isVisible(); }));
            window->findChild<QPushButton*>("btnCancel")->click();
        });
        ASSERT_TRUE(MainWindowHooks().ShowAlignment);
        MainWindowHooks().ShowAlignment(main, scan);
        EXPECT_EQ(window->Alignment().Rows[0], (TAlignmentRow{18, 18.2}));
        EXPECT_EQ(window->Alignment().Rows[1], (TAlignmentRow{28, 28.2}));
        EXPECT_EQ(MassAdjustmentK, 1.0) << "cancelled";
    }
    MainWindowHooks() = previous;
}
