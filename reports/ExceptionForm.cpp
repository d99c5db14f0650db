/*
 * Builds and runs the modal bug report window for one problem report. The constructor lays out the
 * widgets, fills them from the report (or from the replacement text, which suppresses the
 * screenshot) and from the permissions remembered earlier in this run. It then starts a countdown
 * timer that clicks Continue once ResumeIn reaches zero; mouse movement over the watched widgets
 * stops the countdown. Continue uploads the XML request built from the text, screenshot and
 * comment when sending is allowed and an address exists. ShowProblemReport first saves the report
 * to the report file, then runs the window and keeps its choices for the next one.
 */
#include "reports/ExceptionForm.h"

#include <cstdlib>

#include <QBuffer>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/UiHooks.h"
#include "link/TcpTransport.h"
#include "reports/ReportFile.h"
#include "reports/ReportRequest.h"

// Shared by every window of this run: each new window starts from these and ShowProblemReport
// writes them back after it closes.
bool TformException::RememberedReportPermission = false;
bool TformException::RememberedScreenshotPermission = false;
int TformException::ResumeIntervalMs = 1000;
std::function<void(TformException&)> TformException::OnShown;

namespace {

const QString ExplanationText = QStringLiteral(
    "Program has encountered a problem. With your permission, it will send us information about the problem "
    "and the screenshot, to help us fix it. Your choice will be remembered and used automatically next time "
    "the problem occurs, if no user activity occurs within 20 seconds. You can also enter your own comment "
    "about the problem, for example what you think may have caused it. If the program becomes unstable after "
    "this problem, please restart it.");
const QString AllowReportText = QStringLiteral("Allow sending bug report and user comment");
const QString NoAddressText = QStringLiteral("\n(no report address is set)");

// Makes a monospaced text box that never wraps, with both scroll bars always shown, so long report
// lines keep their layout and scroll sideways.
QPlainTextEdit* CourierMemo(const QString& name, bool readOnly) {
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(name);
    memo->setReadOnly(readOnly);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    memo->setFont(font);
    return memo;
}

}  // namespace

TformException::TformException(TProblemReport& Report, const QString& Replacement, QWidget* parent)
    : QDialog(parent)
    , ReplacementReport(Replacement)
    , exceptIntf(Report)
    , FUrl(ProblemReportUrl(ProblemReportAddress())) {
    setObjectName(QStringLiteral("formException"));
    setWindowTitle(QStringLiteral("Bug Report"));
    setModal(true);

    auto* panLeft = new QWidget;
    panLeft->setObjectName(QStringLiteral("panLeft"));
    auto* gbLeft = new QGroupBox(QStringLiteral("Contents"));
    gbLeft->setObjectName(QStringLiteral("gbLeft"));
    eContents = CourierMemo(QStringLiteral("eContents"), true);
    (new QVBoxLayout(gbLeft))->addWidget(eContents);
    auto* GroupBox2 = new QGroupBox(QStringLiteral("User comment"));
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setMinimumHeight(111);
    GroupBox2->setMaximumHeight(111);
    eUserComment = CourierMemo(QStringLiteral("eUserComment"), false);
    (new QVBoxLayout(GroupBox2))->addWidget(eUserComment);
    auto* leftLayout = new QVBoxLayout(panLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(gbLeft, 1);
    leftLayout->addWidget(GroupBox2);

    gbScreenshot = new QGroupBox(QStringLiteral("Screenshot"));
    gbScreenshot->setObjectName(QStringLiteral("gbScreenshot"));
    auto* ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    imScreenshot = new QLabel;
    imScreenshot->setObjectName(QStringLiteral("imScreenshot"));
    imScreenshot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setWidget(imScreenshot);
    ScrollBox1->setWidgetResizable(false);
    (new QVBoxLayout(gbScreenshot))->addWidget(ScrollBox1);

    // The report and comment column sits on the left and the screenshot on the right; only the
    // screenshot side takes extra width when the window grows.
    Splitter = new QSplitter(Qt::Horizontal);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->addWidget(panLeft);
    Splitter->addWidget(gbScreenshot);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({572, 212});

    auto* Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(116);
    Label1 = new QLabel(ExplanationText);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* Panel3 = new QWidget;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(335);
    cbAllowReport = new QCheckBox(AllowReportText);
    cbAllowReport->setObjectName(QStringLiteral("cbAllowReport"));
    cbAllowScreenshot = new QCheckBox(QStringLiteral("Allow sending screenshot"));
    cbAllowScreenshot->setObjectName(QStringLiteral("cbAllowScreenshot"));
    bContinue = new QPushButton(QStringLiteral("Continue"));
    bContinue->setObjectName(QStringLiteral("bContinue"));
    bContinue->setDefault(true);
    bShutdown = new QPushButton(QStringLiteral("Shutdown Program"));
    bShutdown->setObjectName(QStringLiteral("bShutdown"));
    bSaveToFile = new QPushButton(QStringLiteral("Save to File"));
    bSaveToFile->setObjectName(QStringLiteral("bSaveToFile"));
    labResuming = new QLabel;
    labResuming->setObjectName(QStringLiteral("labResuming"));
    auto* panel3Layout = new QGridLayout(Panel3);
    panel3Layout->addWidget(cbAllowReport, 0, 0, 1, 3);
    panel3Layout->addWidget(cbAllowScreenshot, 1, 0, 1, 3);
    panel3Layout->addWidget(labResuming, 2, 0, 1, 3);
    panel3Layout->addWidget(bSaveToFile, 3, 0);
    panel3Layout->addWidget(bShutdown, 3, 1);
    panel3Layout->addWidget(bContinue, 3, 2);
    auto* panel1Layout = new QHBoxLayout(Panel1);
    panel1Layout->addWidget(Label1, 1);
    panel1Layout->addWidget(Panel3);

    sbar = new QStatusBar;
    sbar->setObjectName(QStringLiteral("sbar"));
    sbar->setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Splitter, 1);
    layout->addWidget(Panel1);
    layout->addWidget(sbar);

    // The window's minimum size less its frame; the layouts keep the buttons in view as well.
    setMinimumSize(720, 438);
    // The window opens at its layout's preferred size, but never smaller than 784 by 438.
    resize(sizeHint().expandedTo(QSize(784, 438)));

    // Movement over these means the user is reading or writing: the countdown stops. The other
    // controls (the two other buttons, the screenshot frame, the splitter, the status bar) leave
    // it running, as key presses do.
    for (QWidget* watched : std::initializer_list<QWidget*>{
             Panel1, Label1, Panel3, labResuming, cbAllowReport, cbAllowScreenshot, bContinue, ScrollBox1,
             ScrollBox1->viewport(), imScreenshot, gbLeft, eContents, eContents->viewport(), GroupBox2,
             eUserComment, eUserComment->viewport()}) {
        // Mouse tracking is needed so that moves without a pressed button reach the filter too.
        watched->setMouseTracking(true);
        watched->installEventFilter(this);
    }

    connect(bContinue, &QPushButton::clicked, this, &TformException::bContinueClick);
    connect(bSaveToFile, &QPushButton::clicked, this, &TformException::bSaveToFileClick);
    connect(bShutdown, &QPushButton::clicked, this, &TformException::bShutdownClick);
    connect(cbAllowReport, &QCheckBox::clicked, this, &TformException::UpdateScreenshotOption);
    // The timer fires every ResumeIntervalMs and drives the countdown in timResumeTimer.
    connect(&timResume, &QTimer::timeout, this, &TformException::timResumeTimer);

    // With a replacement text the screenshot is neither shown nor offered, and the splitter handle
    // is hidden with it so no empty pane can be dragged open.
    eContents->setPlainText(ReplacementReport.isEmpty() ? exceptIntf.ReportText : ReplacementReport);
    if (!exceptIntf.HasScreenshot() || !ReplacementReport.isEmpty()) {
        gbScreenshot->hide();
        Splitter->handle(1)->hide();
    } else {
        imScreenshot->setPixmap(QPixmap::fromImage(exceptIntf.Screenshot));
        imScreenshot->resize(exceptIntf.Screenshot.size());
    }
    // The remembered choices come first, then the address check may override them. For example,
    // remembered true and true with no address gives the report box unchecked and disabled, and
    // the call below then clears and disables the screenshot box.
    cbAllowReport->setChecked(RememberedReportPermission);
    cbAllowScreenshot->setChecked(RememberedScreenshotPermission);
    if (!ReportAddressSet()) {
        // Nowhere to send to: the report is only saved.
        cbAllowReport->setChecked(false);
        cbAllowReport->setEnabled(false);
        cbAllowReport->setText(AllowReportText + NoAddressText);
    }
    // Called here because the connection above reacts only to user clicks, not to the setChecked
    // calls made in this constructor.
    UpdateScreenshotOption();

    timResume.setInterval(ResumeIntervalMs);
    timResume.start();
}

TformException::~TformException() = default;

// The screenshot box is usable only while sending is allowed, a screenshot exists and no
// replacement text is shown. Unchecking the report box also unchecks the screenshot box, so a
// screenshot can never be sent without the report.
void TformException::UpdateScreenshotOption() {
    cbAllowScreenshot->setEnabled(cbAllowReport->isChecked() && exceptIntf.HasScreenshot() &&
                                  ReplacementReport.isEmpty());
    if (!cbAllowReport->isChecked())
        cbAllowScreenshot->setChecked(false);
}

// Assembles the upload from the same text the window shows, with the report's header fields and
// the user's comment.
std::unique_ptr<TxmlDocument> TformException::BuildReportRequest() const {
    TReportRequestFields fields;
    fields.Content = ReplacementReport.isEmpty() ? exceptIntf.ReportText : ReplacementReport;
    // The screenshot is encoded as PNG into fields.ScreenshotPng through an in-memory buffer, only
    // under the same conditions that enable its checkbox.
    if (cbAllowScreenshot->isChecked() && exceptIntf.HasScreenshot() && ReplacementReport.isEmpty()) {
        QBuffer png(&fields.ScreenshotPng);
        png.open(QIODevice::WriteOnly);
        exceptIntf.Screenshot.save(&png, "PNG");
    }
    fields.Executable = exceptIntf.HeaderField(HeaderExecutable);
    fields.Version = exceptIntf.HeaderField(HeaderVersion);
    fields.Computer = exceptIntf.HeaderField(HeaderComputerName);
    fields.UserName = exceptIntf.HeaderField(HeaderUserName);
    fields.Comment = eUserComment->toPlainText();
    return ::BuildReportRequest(fields);
}

// The label lags by one step. With ResumeIn at 20 and a 1000 ms interval, the first tick shows
// "Resuming in 20 seconds", and the twentieth tick shows 1, brings ResumeIn to 0 and clicks
// Continue, twenty seconds after the window opened. Before the first tick the label is empty.
void TformException::timResumeTimer() {
    labResuming->setText(Format(QStringLiteral("Resuming in %d seconds"), {ResumeIn}));
    --ResumeIn;
    if (ResumeIn <= 0) {
        timResume.stop();
        bContinue->click();
    }
}

// Hiding the label tells the user that the automatic continue is off; nothing starts the timer
// again.
void TformException::StopCountdown() {
    timResume.stop();
    labResuming->hide();
}

// The event is always passed on, so watching mouse moves never changes how the widgets behave.
bool TformException::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && timResume.isActive())
        StopCountdown();
    return QDialog::eventFilter(watched, event);
}

void TformException::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The hook is posted to the event loop so that it runs only after the window has been shown,
    // inside exec. It is checked again when it runs because it may have been cleared in between.
    if (OnShown)
        QTimer::singleShot(0, this, [this] {
            if (OnShown)
                OnShown(*this);
        });
}

// The button is disabled first, so a second click, including the timer's, does nothing while the
// upload is under way.
void TformException::bContinueClick() {
    bContinue->setEnabled(false);
    timResume.stop();
    if (cbAllowReport->isChecked() && ReportAddressSet()) {
        sbar->showMessage(QStringLiteral("Sending bug report"));
        // The document names UTF-8 as its encoding, so that is what is sent.
        const QByteArray body = BuildReportRequest()->SaveToBytes();
        const TUploadResult result = PostProblemReport(FUrl, body);
        // A failed delivery only warns; the window closes in either case.
        if (!result.Delivered)
            ShowWarning(Format(QStringLiteral("Bug report delivery failed\r\n\r\n%s"), {result.StatusText}));
    }
    accept();
}

// Saves what the contents box shows, which is the replacement text when one is set.
void TformException::bSaveToFileClick() {
    TSaveDialog sd;
    sd.Filters = ParseFileFilter(QStringLiteral("Text files|*.txt"));
    sd.FilterIndex = 0;
    sd.OverwritePrompt = false;
    if (!ExecuteSaveDialog(sd))
        return;
    QString text = eContents->toPlainText();
    // Line breaks become CR LF and one more CR LF ends the file. Errors of other types than
    // Exception are not caught here.
    text.replace(u'\n', QStringLiteral("\r\n"));
    try {
        StrToFile(text + QStringLiteral("\r\n"), sd.FileName);
    } catch (const Exception& e) {
        ShowWarning(e.Message());
    }
}

void TformException::bShutdownClick() {
    // std::_Exit ends the process at once with exit code 3, without destructors, atexit handlers
    // or stream flushing. The remembered permissions are therefore not updated.
    std::_Exit(ShutdownExitCode);
}

void ShowProblemReport(TProblemReport& Report, bool& Handled, const QString& Replacement) {
    // The Saved flag keeps a report that is shown more than once from being appended to the report
    // file again.
    if (!Report.Saved) {
        try {
            AppendToReportFile(Report.ReportText);
            Report.Saved = true;
        } catch (const std::exception& e) {
            // The failure is recorded as a header field of the report: the message of this
            // program's Exception when it is one, otherwise what().
            const auto* error = dynamic_cast<const Exception*>(&e);
            Report.SetHeaderField(QStringLiteral("AUTOSAVE_CRASH: "),
                                  error != nullptr ? error->Message() : QString::fromLocal8Bit(e.what()));
        }
    }
    {
        // The form lives in its own block, so it is destroyed before Handled is set.
        TformException form(Report, Replacement);
        form.exec();
        // When no address is set, the report box was forced off and disabled; skipping the copy
        // keeps that forced state from replacing the user's earlier choice.
        if (form.cbAllowReport->isEnabled()) {
            TformException::RememberedReportPermission = form.cbAllowReport->isChecked();
            TformException::RememberedScreenshotPermission = form.cbAllowScreenshot->isChecked();
        }
    }
    Handled = true;
}

void ProblemReportHandler(TProblemReport& Report, bool& Handled) {
    // Socket errors are marked handled without saving the report or showing anything.
    if (Report.ErrorIs<transport::ESocketError>()) {
        Handled = true;
        return;
    }
    ShowProblemReport(Report, Handled, QString());
}
