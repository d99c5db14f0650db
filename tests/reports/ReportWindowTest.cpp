// The bug report window: its remembered choices, the screenshot option, the countdown and what
// stops it, the close box, Save to File and the automatic save to the report file.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>

#include "foundation/StringUtils.h"
#include "foundation/xmlDocument.h"
#include "tests/reports/ReportWindowFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ReportWindowFixture;

// Takes everything from ReportWindowFixture; TEST_F needs a class of its own to name the suite.
class ReportWindowTest : public ReportWindowFixture {};

TEST_F(ReportWindowTest, FirstReportOfARunHasNothingCheckedAndSendsNothingAfterTheCountdown) {
    // The argument decides whether the report carries a screenshot, as the "no screenshot" case
    // further down shows by passing false.
    TProblemReport report = SampleReport(true);
    bool seen = false;
    // Show opens the window for the report and runs the callback while it is up; the calls after
    // Show see what the window did once it closed.
    Show(report, [&](TformException& form) {
        seen = true;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Bug Report"));
        EXPECT_EQ(form.eContents->toPlainText(),
                  QStringLiteral("exception message  : sample failure\nsecond line"));
        EXPECT_FALSE(form.cbAllowReport->isChecked());
        EXPECT_TRUE(form.cbAllowReport->isEnabled());
        EXPECT_FALSE(form.cbAllowScreenshot->isChecked());
        // The screenshot box follows the report box, so with the report box unchecked it cannot be
        // checked either.
        EXPECT_FALSE(form.cbAllowScreenshot->isEnabled());
        EXPECT_TRUE(form.timResume.isActive());
        // Nothing touched: the countdown continues by itself.
    });
    // Guards against Show returning without calling the callback, which would let every check
    // inside it pass unseen.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Server.Requests.isEmpty());
    EXPECT_FALSE(TformException::RememberedReportPermission);
}

TEST_F(ReportWindowTest, CheckedBoxesAreRememberedAndTheNextReportIsSentByTheCountdown) {
    TProblemReport first = SampleReport(true);
    Show(first, [](TformException& form) {
        // click() toggles, so these checks rely on both boxes starting unchecked as the first test
        // showed.
        form.cbAllowReport->click();
        form.cbAllowScreenshot->click();
        form.eUserComment->setPlainText(QStringLiteral("it broke"));
        // With the report box checked, Continue sends at once; the first request is the one
        // counted below.
        form.bContinue->click();
    });
    ASSERT_EQ(Server.Requests.size(), 1);
    EXPECT_TRUE(TformException::RememberedReportPermission);
    EXPECT_TRUE(TformException::RememberedScreenshotPermission);

    TProblemReport second = SampleReport(true);
    // The callback only looks, so the countdown closes the window, and the remembered report box
    // makes that close send the second request.
    Show(second, [](TformException& form) {
        EXPECT_TRUE(form.cbAllowReport->isChecked());
        EXPECT_TRUE(form.cbAllowScreenshot->isChecked());
        EXPECT_TRUE(form.cbAllowScreenshot->isEnabled());
    });
    ASSERT_EQ(Server.Requests.size(), 2);
    const testsupport::TReceivedRequest& request = Server.Requests[1];
    EXPECT_EQ(request.RequestLine, QByteArray("POST /bugreport HTTP/1.1"));
    TxmlDocument document;
    document.LoadFromBytes(request.Body);
    EXPECT_EQ(document.Root()->Name, QStringLiteral("Request"));
    EXPECT_EQ(TxmlNode::ValueOf(document.NodeByPath(QStringLiteral("Type"))), QStringLiteral("br"));
    EXPECT_EQ(TxmlNode::ValueOf(document.NodeByPath(QStringLiteral("Config/content"))), second.ReportText);
    EXPECT_EQ(TxmlNode::ValueOf(document.NodeByPath(QStringLiteral("Config/executable"))),
              second.HeaderField(HeaderExecutable));
    // The comment typed in the first window is not carried into the next report, so this request
    // has no comment node at all.
    EXPECT_EQ(document.NodeByPath(QStringLiteral("Config/comment")), nullptr);
    const QString screenshot = TxmlNode::ValueOf(document.NodeByPath(QStringLiteral("Config/screenshot")));
    // The screenshot travels as Base64 on one line; decoded as PNG it must give back the 40 by 30
    // image with red at (5,5) that SampleReport supplied.
    EXPECT_FALSE(screenshot.contains(u'\n'));
    const QImage decoded = QImage::fromData(Base64Decode(screenshot), "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(40, 30));
    EXPECT_EQ(decoded.pixelColor(5, 5), QColor(Qt::red));
    // The comment of the first request was sent with it.
    EXPECT_TRUE(Server.Requests[0].Body.contains("<comment>it broke</comment>"));
}

TEST_F(ReportWindowTest, UncheckingTheReportBoxUnchecksAndDisablesTheScreenshotBox) {
    TProblemReport report = SampleReport(true);
    Show(report, [](TformException& form) {
        form.cbAllowReport->click();
        // Checking the report box is what enables the screenshot box.
        EXPECT_TRUE(form.cbAllowScreenshot->isEnabled());
        form.cbAllowScreenshot->click();
        form.cbAllowReport->click();
        EXPECT_FALSE(form.cbAllowScreenshot->isChecked());
        EXPECT_FALSE(form.cbAllowScreenshot->isEnabled());
        form.cbAllowReport->click();
        EXPECT_TRUE(form.cbAllowScreenshot->isEnabled());
        EXPECT_FALSE(form.cbAllowScreenshot->isChecked());
        // reject closes at once; the report box is checked here, and the countdown would otherwise
        // send a request.
        form.reject();
    });
}

// Covers both ways of having no screenshot to show: the report has none, or a replacement text is
// shown in place of the report, passed to Show as its third argument.
TEST_F(ReportWindowTest, WithoutAScreenshotToOfferTheAreaIsHiddenAndTheBoxStaysDisabled) {
    struct Case {
        const char* name;
        bool screenshot;
        QString replacement;
    };
    for (const Case& c : {Case{"no screenshot", false, QString()},
                          Case{"replacement report", true, QStringLiteral("the report of an earlier run")}}) {
        SCOPED_TRACE(c.name);
        TProblemReport report = SampleReport(c.screenshot);
        Show(
            report,
            [&](TformException& form) {
                EXPECT_TRUE(form.gbScreenshot->isHidden());
                // The splitter handle next to the hidden screenshot group is hidden with it.
                EXPECT_TRUE(form.Splitter->handle(1)->isHidden());
                form.cbAllowReport->click();
                EXPECT_FALSE(form.cbAllowScreenshot->isEnabled());
                if (!c.replacement.isEmpty()) {
                    EXPECT_EQ(form.eContents->toPlainText(), c.replacement);
                }
                form.bContinue->click();
            },
            c.replacement);
        ASSERT_FALSE(Server.Requests.isEmpty());
        // takeLast empties the list again, so the next case's non-empty check proves that case
        // sent its own request.
        const QByteArray body = Server.Requests.takeLast().Body;
        EXPECT_FALSE(body.contains("<screenshot>"));
        if (!c.replacement.isEmpty()) {
            EXPECT_TRUE(body.contains("<content>the report of an earlier run</content>"));
        }
        // The first case checked the box and it was remembered; reset so the click in the next
        // case checks it rather than unchecks it.
        TformException::RememberedReportPermission = false;
    }
}

TEST_F(ReportWindowTest, TheCloseBoxSendsNothingButTheChoicesAreRemembered) {
    TProblemReport report = SampleReport(true);
    Show(report, [](TformException& form) {
        form.cbAllowReport->click();
        form.cbAllowScreenshot->click();
        // close(), as the close box does, sends nothing even though the report box is checked.
        form.close();
    });
    EXPECT_TRUE(Server.Requests.isEmpty());
    EXPECT_TRUE(TformException::RememberedReportPermission);
    EXPECT_TRUE(TformException::RememberedScreenshotPermission);
}

// A move over a control the user reads or answers in stops the countdown and hides its label; a
// move over bShutdown or the status bar leaves it running.
TEST_F(ReportWindowTest, MouseMovementOverTheReadingControlsStopsTheCountdown) {
    struct Case {
        const char* control;
        bool stops;
    };
    for (const Case& c : {Case{"eContents", true}, Case{"eUserComment", true}, Case{"Label1", true},
                          Case{"cbAllowReport", true}, Case{"bShutdown", false}, Case{"sbar", false}}) {
        SCOPED_TRACE(c.control);
        bool closedByCountdown = true;
        TProblemReport report = SampleReport(true);
        Show(report, [&](TformException& form) {
            QWidget* control = form.findChild<QWidget*>(QString::fromLatin1(c.control));
            ASSERT_NE(control, nullptr);
            // A QPlainTextEdit takes its mouse events on its viewport, so the move goes there
            // rather than to the edit.
            if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
                control = memo->viewport();
            QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), control->mapToGlobal(QPointF(3, 3)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            // sendEvent delivers at once, so the timer's state can be checked on the next line.
            QCoreApplication::sendEvent(control, &move);
            EXPECT_EQ(form.timResume.isActive(), !c.stops);
            EXPECT_EQ(form.labResuming->isHidden(), c.stops);
            if (c.stops) {
                // Well past the twenty steps of the countdown, the window is still open.
                testsupport::ProcessEventsFor(
                    std::chrono::milliseconds(40 * TformException::ResumeIntervalMs));
                EXPECT_TRUE(form.isVisible());
                // Only a stopped countdown reaches here; the other cases keep true.
                closedByCountdown = false;
                form.reject();
            }
        });
        // For the controls that do not stop it, the callback returns with the timer running and
        // the countdown closes the window.
        EXPECT_EQ(closedByCountdown, !c.stops);
    }
}

TEST_F(ReportWindowTest, WithoutAReportAddressNothingIsSentAndTheReportIsStillSaved) {
    // Set before Show, so the window would check the box if an address let it.
    TformException::RememberedReportPermission = true;
    SetProblemReportAddress(QString());
    TProblemReport report = SampleReport(true);
    Show(report, [](TformException& form) {
        EXPECT_FALSE(form.cbAllowReport->isEnabled());
        EXPECT_FALSE(form.cbAllowReport->isChecked());
        EXPECT_TRUE(form.cbAllowReport->text().contains(QStringLiteral("no report address is set")));
        EXPECT_FALSE(form.cbAllowScreenshot->isEnabled());
    });
    EXPECT_TRUE(Server.Requests.isEmpty());
    // The automatic save to the report file happens whether or not anything can be sent.
    EXPECT_TRUE(testsupport::FileBytes(ReportFileName()).contains("sample failure"));
    // The choice made while sending was possible is kept for when it is again.
    EXPECT_TRUE(TformException::RememberedReportPermission);
}

TEST_F(ReportWindowTest, AReportThatCannotBeSavedCarriesTheReasonInItsHeader) {
    // A folder where the report file should be: the file cannot be written.
    QDir().mkpath(ReportFileName());
    TProblemReport report = SampleReport(false);
    Show(report, [](TformException& form) { form.reject(); });
    // rmdir removes only an empty folder, which this one is, so later tests can write the report
    // file again.
    QDir().rmdir(ReportFileName());
    // A failed save puts a non-empty reason under the AUTOSAVE_CRASH header and leaves Saved
    // false.
    EXPECT_FALSE(report.HeaderField(QStringLiteral("AUTOSAVE_CRASH: ")).isEmpty());
    EXPECT_FALSE(report.Saved);
}

TEST_F(ReportWindowTest, SaveToFileWritesTheContentsWithTheFiltersExtension) {
    testsupport::TTempFolder folder;
    // The queued answer stands in for the save dialog: accepted, a path with no extension, filter
    // 0.
    Hooks.SaveAnswers.Queue.push_back({true, folder.Path(QStringLiteral("report")), 0});
    TProblemReport report = SampleReport(false);
    Show(report, [](TformException& form) {
        form.bSaveToFile->click();
        // Saving leaves the window open and its countdown alone.
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.timResume.isActive());
        form.reject();
    });
    // "report" gains the .txt of filter 0, and the "\n" breaks are written as "\r\n", one more
    // after the last line.
    EXPECT_EQ(testsupport::FileBytes(folder.Path(QStringLiteral("report.txt"))),
              QByteArray("exception message  : sample failure\r\nsecond line\r\n"));
}

}  // namespace
