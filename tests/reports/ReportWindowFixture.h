// Shows the bug report window for a sample report while a test drives it, with a short
// countdown step, headless message boxes and a report endpoint on 127.0.0.1.
#pragma once

#include <functional>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "foundation/HeadlessUiHooks.h"
#include "reports/ExceptionForm.h"
#include "reports/ReportFile.h"
#include "reports/ReportRequest.h"
#include "tests/reports/ReportServer.h"

namespace testsupport {

class ReportWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TformException::RememberedReportPermission = false;
        TformException::RememberedScreenshotPermission = false;
        TformException::ResumeIntervalMs = 5;
        SetProblemReportAddress(Server.Address());
        QFile::remove(ReportFileName());
    }
    void TearDown() override {
        TformException::OnShown = nullptr;
        TformException::ResumeIntervalMs = 1000;
        SetProblemReportAddress(QString());
    }

    static TProblemReport SampleReport(bool withScreenshot) {
        TProblemReport report;
        report.ReportText = QStringLiteral("exception message  : sample failure\r\nsecond line");
        report.Headers = ReportHeaderFields();
        if (withScreenshot) {
            report.Screenshot = QImage(40, 30, QImage::Format_RGB32);
            report.Screenshot.fill(Qt::red);
        }
        return report;
    }

    // Shows the window; `action` runs once it is on screen. Returns when the window has closed.
    void Show(TProblemReport& report, std::function<void(TformException&)> action,
              const QString& replacement = QString()) {
        TformException::OnShown = std::move(action);
        bool handled = false;
        ShowProblemReport(report, handled, replacement);
        EXPECT_TRUE(handled);
        TformException::OnShown = nullptr;
    }

    TReportServer Server;
    THeadlessUiHooks Hooks;
    TScopedUiHooks HooksInUse{Hooks};
};

}  // namespace testsupport
