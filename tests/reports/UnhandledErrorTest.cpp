// What happens to an error no code handles: an exception escaping a slot, std::terminate and a
// fatal signal each leave a report; the silent abort, socket errors and filtered errors open
// nothing; the report file stays below its size limit.
#include <stdexcept>

#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>

#include "foundation/Exceptions.h"
#include "link/TcpTransport.h"
#include "reports/ProblemReporting.h"
#include "tests/reports/ReportWindowFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::FileBytes;
using testsupport::WaitUntil;

class UnhandledErrorTest : public testsupport::ReportWindowFixture {
protected:
    void SetUp() override {
        ReportWindowFixture::SetUp();
        QFile::remove(PendingReportFileName());
        // As the program registers them: the chart's axis filter before the report window.
        FFilter = RegisterExceptionHandler([this](TProblemReport& report, bool& handled) {
            if (report.ErrorMessage.startsWith(QStringLiteral("axis:"))) {
                Filtered << report.ErrorMessage;
                handled = true;
            }
        });
        FWindow = RegisterProblemReportHandler();
        TformException::OnShown = [this](TformException& form) {
            Shown << form.eContents->toPlainText();
            form.reject();
        };
    }
    void TearDown() override {
        UnregisterExceptionHandler(FWindow);
        UnregisterExceptionHandler(FFilter);
        ReportWindowFixture::TearDown();
    }

    // Throws from a slot called by the event loop; returns once the slot has run.
    template <typename E>
    void ThrowFromSlot(E error) {
        bool ran = false;
        QTimer::singleShot(0, qApp, [&ran, error] {
            ran = true;
            throw error;
        });
        ASSERT_TRUE(WaitUntil([&] { return ran; }));
    }

    // Runs the failing program; its report file (shared with this process) afterwards.
    static QByteArray RunChild(const QString& mode, QProcess::ExitStatus status = QProcess::CrashExit,
                               int exitCode = -1) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(REPORTS_CRASH_CHILD), {mode});
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), status);
        if (status == QProcess::NormalExit) {
            EXPECT_EQ(child.exitCode(), exitCode);
        }
        return FileBytes(ReportFileName());
    }

    QStringList Shown;
    QStringList Filtered;

private:
    int FFilter = 0;
    int FWindow = 0;
};

TEST_F(UnhandledErrorTest, AnExceptionFromASlotIsShownAndSaved) {
    ClearRecentEngineLogLines();
    RememberEngineLogLine(QStringLiteral("12:00:00 READ ELECTROMETER"));
    ThrowFromSlot(Exception(QStringLiteral("failed in a slot")));
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("exception message  : failed in a slot")));
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("exception class    : Exception")));
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("executable")));
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("stack:")));
    // The stack is the one where the error was thrown, not where the event loop caught it.
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("ThrowFromSlot")));
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("recent engine log:\n12:00:00 READ ELECTROMETER")));
    const QByteArray saved = FileBytes(ReportFileName());
    EXPECT_TRUE(saved.contains("failed in a slot"));
    // The program goes on: the next event is delivered as usual.
    bool delivered = false;
    QTimer::singleShot(0, qApp, [&] { delivered = true; });
    EXPECT_TRUE(WaitUntil([&] { return delivered; }));
}

TEST_F(UnhandledErrorTest, SilentAbortsSocketErrorsAndFilteredErrorsOpenNothing) {
    ThrowFromSlot(EAbort());
    ThrowFromSlot(transport::ESocketError(QStringLiteral("127.0.0.1:10001: Connection refused")));
    ThrowFromSlot(Exception(QStringLiteral("axis: minimum above maximum")));
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(Filtered, QStringList{QStringLiteral("axis: minimum above maximum")});
    EXPECT_FALSE(QFile::exists(ReportFileName()));
}

TEST_F(UnhandledErrorTest, TerminateInTheProgramLeavesAReport) {
    const QByteArray saved = RunChild(QStringLiteral("terminate"));
    EXPECT_TRUE(saved.contains("caught in          : std::terminate"));
    EXPECT_TRUE(saved.contains("std::runtime_error"));
    EXPECT_TRUE(saved.contains("thrown where nothing may escape"));
    // The window was shown in that run, so nothing waits for the next start.
    EXPECT_FALSE(QFile::exists(PendingReportFileName()));
}

TEST_F(UnhandledErrorTest, AFatalSignalLeavesAReportThatTheNextStartOffers) {
    const QByteArray saved = RunChild(QStringLiteral("segv"));
    EXPECT_TRUE(saved.contains("SIGSEGV"));
    EXPECT_TRUE(saved.contains("stack (return addresses):"));
    ASSERT_TRUE(QFile::exists(PendingReportFileName()));

    bool screenshotOffered = true;
    TformException::OnShown = [&](TformException& form) {
        Shown << form.eContents->toPlainText();
        screenshotOffered = !form.gbScreenshot->isHidden();
        form.reject();
    };
    EXPECT_TRUE(OfferPendingProblemReport());
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("SIGSEGV")));
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("executable")));
    EXPECT_FALSE(screenshotOffered);
    // Offered once; the report file does not get it a second time.
    EXPECT_FALSE(OfferPendingProblemReport());
    EXPECT_EQ(FileBytes(ReportFileName()).count("SIGSEGV ("), 1);
}

TEST_F(UnhandledErrorTest, ShutdownProgramEndsTheProcessAtOnceWithTheReportSaved) {
    const QByteArray saved =
        RunChild(QStringLiteral("shutdown"), QProcess::NormalExit, TformException::ShutdownExitCode);
    EXPECT_TRUE(saved.contains("exception message  : escaped from a slot"));
}

TEST(ReportFileTest, TheOldestReportsGoWhenTheFileWouldPassItsLimit) {
    testsupport::TTempFolder folder;
    const QString file = folder.Path(QStringLiteral("VSBugReport.txt"));
    const qint64 limit = 300;
    for (const char* text : {"first report", "second report", "third report"})
        AppendToReportFile(QString::fromLatin1(text) + QString(80, u'.'), file, limit);
    const QByteArray kept = FileBytes(file);
    EXPECT_LE(kept.size(), limit);
    EXPECT_FALSE(kept.contains("first report"));
    EXPECT_TRUE(kept.contains("second report"));
    EXPECT_TRUE(kept.startsWith(ReportSeparator()));
    EXPECT_TRUE(kept.endsWith("third report" + QByteArray(80, '.') + "\r\n"));

    // One report longer than the limit is cut to it.
    AppendToReportFile(QString(2 * limit, u'x'), file, limit);
    EXPECT_EQ(FileBytes(file).size(), limit);
}

}  // namespace
