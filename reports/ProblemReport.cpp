/*
 * Builds problem reports. It describes the error by rethrowing it, gathers the titled header
 * fields from the program and the registered contributors, grabs the visible windows and composes
 * the text with aligned titles. It also keeps the handler chain and a window of the most recent
 * engine log lines. Handlers sit in a map keyed by an increasing handle, so iterating the map runs
 * them in registration order.
 */
#include "reports/ProblemReport.h"

#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <deque>
#include <map>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QRegularExpression>
#include <QSysInfo>
#include <QWidget>

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"

namespace {

// Enough to see the commands that led up to an error without burying the report.
constexpr std::size_t RecentLogLineLimit = 40;

struct THandlerChain {
    std::map<int, TExceptionHandler> Handlers;
    // Handles go up by one per registration, so the map's order is the registration order.
    int Next = 1;
};

THandlerChain& Chain() {
    static THandlerChain chain;
    return chain;
}

std::deque<QString>& RecentLines() {
    static std::deque<QString> lines;
    return lines;
}

void DescribeError(TProblemReport& report) {
    if (!report.Error)
        return;
    try {
        // Rethrowing is the only way to reach the dynamic type of the object held by an
        // exception_ptr.
        std::rethrow_exception(report.Error);
    } catch (const Exception& e) {
        // Exception is caught first so that its Message() is used rather than a what() text.
        report.ErrorClass = QString::fromStdString(boost::core::demangle(typeid(e).name()));
        report.ErrorMessage = e.Message();
    } catch (const std::exception& e) {
        report.ErrorClass = QString::fromStdString(boost::core::demangle(typeid(e).name()));
        report.ErrorMessage = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // For errors of any other type the class is named generically and the message stays empty.
        report.ErrorClass = QStringLiteral("unknown exception");
    }
}

QString UserName() {
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    if (name.isEmpty()) {
        // When USER and LOGNAME are both unset, the password database gives the name; the result
        // stays empty if that also fails.
        if (const passwd* entry = ::getpwuid(::getuid()))
            name = QString::fromLocal8Bit(entry->pw_name);
    }
    return name;
}

}  // namespace

QString TProblemReport::HeaderField(const QString& Title) const {
    // A linear search; with duplicate titles, only the first one counts.
    for (const TReportHeaderEntry& entry : Headers)
        if (entry.Title == Title)
            return entry.Text;
    return {};
}

void TProblemReport::SetHeaderField(const QString& Title, const QString& Text) {
    for (TReportHeaderEntry& entry : Headers)
        if (entry.Title == Title) {
            entry.Text = Text;
            return;
        }
    // New fields go at the end, after the four own ones and the contributors' fields.
    Headers.append({Title, Text});
}

int RegisterExceptionHandler(TExceptionHandler Handler) {
    THandlerChain& chain = Chain();
    const int handle = chain.Next++;
    chain.Handlers.emplace(handle, std::move(Handler));
    return handle;
}

void UnregisterExceptionHandler(int Handle) {
    Chain().Handlers.erase(Handle);
}

bool RunExceptionHandlers(TProblemReport& Report) {
    // A copy, so a handler may register or unregister others while it runs.
    const std::map<int, TExceptionHandler> handlers = Chain().Handlers;
    // The same flag goes to every handler, so a handler sees false unless it sets it itself.
    bool handled = false;
    for (const auto& [handle, handler] : handlers) {
        handler(Report, handled);
        if (handled)
            break;
    }
    return handled;
}

QList<TReportHeaderEntry> ReportHeaderFields() {
    QList<TReportHeaderEntry> headers{
        {HeaderExecutable, QCoreApplication::applicationFilePath()},
        {HeaderVersion, FileVersionText()},
        {HeaderComputerName, QSysInfo::machineHostName()},
        {HeaderUserName, UserName()},
    };
    // A contributor that fails must not cost the report.
    try {
        // When a contributor throws, none of the contributed fields are kept; the four own fields
        // remain.
        headers += CollectReportHeaders();
    } catch (...) {
    }
    return headers;
}

TProblemReport AssembleProblemReport(std::exception_ptr Error, const QString& Context,
                                     const QString& StackText, bool WithScreenshot) {
    TProblemReport report;
    report.Error = std::move(Error);
    report.Context = Context;
    report.StackText = StackText;
    // The class and message have to be filled before ComposeReportText reads them.
    DescribeError(report);
    report.Headers = ReportHeaderFields();
    if (WithScreenshot)
        report.Screenshot = GrabProgramWindows();
    report.ReportText = ComposeReportText(report);
    return report;
}

QString ComposeReportText(const TProblemReport& Report, bool WithEngineLog) {
    QStringList lines;
    lines << QStringLiteral("date/time          : %1")
                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    for (const TReportHeaderEntry& entry : Report.Headers) {
        // Titles are aligned to the fixed labels: "version:" becomes "version" padded to 19
        // characters, so its value starts at the same column as "date/time          : ". Longer
        // titles are not cut.
        QString title = entry.Title.trimmed();
        if (title.endsWith(u':'))
            title.chop(1);
        lines << QStringLiteral("%1: %2").arg(title.leftJustified(19), entry.Text);
    }
    lines << QStringLiteral("Qt version         : %1").arg(QString::fromLatin1(qVersion()));
    lines << QStringLiteral("operating system   : %1, kernel %2")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
    if (!Report.Context.isEmpty())
        lines << QStringLiteral("caught in          : %1").arg(Report.Context);
    if (!Report.ErrorClass.isEmpty())
        lines << QStringLiteral("exception class    : %1").arg(Report.ErrorClass);
    if (!Report.ErrorMessage.isEmpty())
        lines << QStringLiteral("exception message  : %1").arg(Report.ErrorMessage);
    if (!Report.StackText.isEmpty())
        lines << QString() << QStringLiteral("stack:")
              << QString(Report.StackText).remove(QRegularExpression(QStringLiteral("\\s+$")));
    const QStringList log = WithEngineLog ? RecentEngineLogLines() : QStringList();
    if (!log.isEmpty())
        lines << QString() << QStringLiteral("recent engine log:") << log;
    return lines.join(QStringLiteral("\r\n"));
}

QString CurrentStackText(int Skip) {
    // One more for this function's own frame.
    std::ostringstream text;
    // A maximum depth of size_t(-1) is the largest value, so the depth is not limited.
    text << boost::stacktrace::stacktrace(Skip + 1, static_cast<std::size_t>(-1));
    return QString::fromStdString(text.str());
}

QImage GrabProgramWindows() {
    // Without a QApplication there are no widgets to grab.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return {};
    QList<QWidget*> shown;
    QRect area;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized())
            continue;
        shown << window;
        // The image spans the union of the window frames. Each window is drawn at its client
        // position within that area, so frames and gaps stay dark gray.
        area |= window->frameGeometry();
    }
    if (shown.isEmpty() || area.isEmpty())
        return {};
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    // The stacking order of topLevelWidgets is unknown; the active window goes on top.
    QWidget* active = QApplication::activeWindow();
    // When the active window is null or not among the shown ones, the order stays as it is;
    // windows drawn later cover earlier ones.
    if (shown.removeOne(active))
        shown << active;
    for (QWidget* window : shown)
        painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
    painter.end();
    return image;
}

void RememberEngineLogLine(const QString& Line) {
    std::deque<QString>& lines = RecentLines();
    lines.push_back(Line);
    // Only the newest 40 lines are kept; the oldest line is dropped first.
    while (lines.size() > RecentLogLineLimit)
        lines.pop_front();
}

QStringList RecentEngineLogLines() {
    const std::deque<QString>& lines = RecentLines();
    return QStringList(lines.begin(), lines.end());
}

void ClearRecentEngineLogLines() {
    RecentLines().clear();
}
