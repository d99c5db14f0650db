// The bug report window: shows the report of an error no code handled, lets the user add a
// comment, and uploads report, comment and screenshot when the user allows it. Without user
// activity it continues by itself after 20 seconds with the choices made last time in this run.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QTimer>
#include <QUrl>

#include "foundation/xmlDocument.h"
#include "reports/ProblemReport.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;

class TformException : public QDialog {
    Q_OBJECT
public:
    // The report is kept (not owned) while the window lives.
    explicit TformException(TProblemReport& Report, const QString& Replacement, QWidget* parent = nullptr);
    ~TformException() override;

    // Seconds left before the window continues by itself.
    int ResumeIn = 20;
    // Shown and sent instead of the report text when not empty; then no screenshot is offered.
    QString ReplacementReport;
    TProblemReport& exceptIntf;

    void UpdateScreenshotOption();
    std::unique_ptr<TxmlDocument> BuildReportRequest() const;

    // The choices of the last window of this run; never stored.
    static bool RememberedReportPermission;
    static bool RememberedScreenshotPermission;
    // The countdown's step; one second unless a test shortens it.
    static int ResumeIntervalMs;
    // Called on the event loop once a window shows (tests drive the window through it).
    static std::function<void(TformException&)> OnShown;
    static constexpr int ShutdownExitCode = 3;

    QLabel* Label1;
    QPlainTextEdit* eContents;
    QPlainTextEdit* eUserComment;
    QCheckBox* cbAllowReport;
    QCheckBox* cbAllowScreenshot;
    QPushButton* bContinue;
    QPushButton* bShutdown;
    QPushButton* bSaveToFile;
    QLabel* labResuming;
    QGroupBox* gbScreenshot;
    QLabel* imScreenshot;
    QSplitter* Splitter;
    QStatusBar* sbar;
    QTimer timResume;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void bContinueClick();
    void bSaveToFileClick();
    void bShutdownClick();
    void timResumeTimer();
    void StopCountdown();
    bool ReportAddressSet() const { return !FUrl.isEmpty(); }

    QUrl FUrl;
};

// Shows the window modally for the report (with the replacement text when one is given),
// appending the report to the report file first unless it is saved already, and sets Handled.
void ShowProblemReport(TProblemReport& Report, bool& Handled, const QString& Replacement = QString());

// The handler the program registers last: errors of the TCP socket are handled without a word
// (the engine reports a broken link itself); every other error opens the window.
void ProblemReportHandler(TProblemReport& Report, bool& Handled);
