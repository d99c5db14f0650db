/*
 * Writes a crash report when the process dies of SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT, using
 * only calls that are allowed inside a signal handler. InstallFatalSignalHandlers copies
 * everything that would need allocation into static buffers in advance: both file paths, the
 * separator and the report's header lines. It then registers the handler to run on a static
 * alternate stack. The handler composes the report in a fixed buffer, appends it after the
 * separator to the report file, overwrites the pending report file with it, and adds the code
 * mappings that contain a stack frame. It then re-raises the signal with its default action.
 */
#include "reports/FatalSignals.h"

#include <boost/stacktrace/safe_dump_to.hpp>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QSysInfo>

#include "foundation/Folders.h"
#include "reports/ProblemReport.h"
#include "reports/ReportFile.h"

namespace {

constexpr int HandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t MaxFrames = 64;

// Everything the handler reads is prepared here beforehand; it is only ever read in the handler.
char gReportPath[4096];
char gPendingPath[4096];
char gSeparator[128];
char gPrelude[8192];
// Set by the first fatal signal. A later signal, for example one raised inside the handler, writes
// nothing and goes straight to the default action.
volatile sig_atomic_t gHandling = 0;
// The handler runs on this stack, so a fault caused by an exhausted thread stack can still be
// reported.
alignas(16) char gAlternateStack[64 * 1024];

// The size must be at least 1; the result is always zero-terminated.
void CopyText(char* target, std::size_t size, const QByteArray& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

// A text assembled without allocating.
class TSignalText {
public:
    // Text beyond the 16384-byte capacity is dropped without notice. The data is not
    // zero-terminated, so Length must go with Data.
    void Add(const char* text) { AddN(text, std::strlen(text)); }
    void AddN(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length && FLength < sizeof(FData); ++i)
            FData[FLength++] = text[i];
    }
    // Digits are collected lowest first, then copied in reverse. For example, 7 in base 10 with
    // minDigits 2 collects "7" and "0" and adds "07". The minDigits values used here stay well
    // under the 32-digit buffer.
    void AddNumber(unsigned long value, unsigned base, int minDigits = 1) {
        char digits[32];
        int count = 0;
        do {
            const unsigned digit = value % base;
            digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= base;
        } while (value != 0 || count < minDigits);
        while (count > 0)
            AddN(&digits[--count], 1);
    }
    void AddAddress(const void* address) {
        Add("0x");
        AddNumber(reinterpret_cast<std::uintptr_t>(address), 16);
    }
    const char* Data() const { return FData; }
    std::size_t Length() const { return FLength; }

private:
    char FData[16384];
    std::size_t FLength = 0;
};

// Writes repeatedly until all bytes are out; on the first error or zero-byte write the rest is
// dropped, since nothing can be reported from here.
void WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic exception)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (aborted)";
    default:
        return "fatal signal";
    }
}

// The time in UTC as "yyyy-mm-dd hh:mm:ss"; gmtime is not async-signal-safe.
void AddUtcTime(TSignalText& text) {
    // The time comes from time(), split into whole days and the seconds of the day. For example, a
    // remainder of 3725 seconds prints as 01:02:05.
    const long long seconds = static_cast<long long>(std::time(nullptr));
    long long days = seconds / 86400;
    const long long rest = seconds % 86400;
    // Civil date from the day count since 1970-01-01 (Howard Hinnant's algorithm).
    days += 719468;
    const long long era = days / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    text.AddNumber(static_cast<unsigned long>(year), 10, 4);
    text.Add("-");
    text.AddNumber(static_cast<unsigned long>(month), 10, 2);
    text.Add("-");
    text.AddNumber(static_cast<unsigned long>(day), 10, 2);
    text.Add(" ");
    text.AddNumber(static_cast<unsigned long>(rest / 3600), 10, 2);
    text.Add(":");
    text.AddNumber(static_cast<unsigned long>(rest / 60 % 60), 10, 2);
    text.Add(":");
    text.AddNumber(static_cast<unsigned long>(rest % 60), 10, 2);
    text.Add(" UTC");
}

// Reads lowercase hex only, the form /proc/self/maps uses. The cursor is left on the first
// character that is not a hex digit, so the caller can check for the '-' that follows.
std::uintptr_t ParseHex(const char*& text, const char* end) {
    std::uintptr_t value = 0;
    for (; text < end; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<std::uintptr_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<std::uintptr_t>(c - 'a' + 10);
        else
            break;
    }
    return value;
}

// Whether the mapping "start-end ..." holds one of the frames.
bool HoldsFrame(const char* line, std::size_t length, const void* const* frames) {
    const char* cursor = line;
    const char* end = line + length;
    const std::uintptr_t start = ParseHex(cursor, end);
    if (cursor == end || *cursor != '-')
        return false;
    ++cursor;
    const std::uintptr_t stop = ParseHex(cursor, end);
    for (; *frames != nullptr; ++frames) {
        const auto address = reinterpret_cast<std::uintptr_t>(*frames);
        if (address >= start && address < stop)
            return true;
    }
    return false;
}

// The code mappings of /proc/self/maps that hold a frame of the stack: with them the raw
// addresses become a module and an offset that addr2line can resolve.
void CopyCodeMappings(int fd, const void* const* frames) {
    const int maps = ::open("/proc/self/maps", O_RDONLY);
    if (maps < 0)
        return;
    char line[512];
    std::size_t length = 0;
    char chunk[1024];
    ssize_t count;
    // Lines may span reads, because length carries over between chunks. A line is cut at 510
    // bytes, which keeps two bytes free for the CR LF added below. A cut line still ends at its
    // real newline, because the check uses the chunk's byte.
    while ((count = ::read(maps, chunk, sizeof(chunk))) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (length < sizeof(line) - 2)
                line[length++] = chunk[i];
            if (chunk[i] != '\n')
                continue;
            // "start-end perms offset dev inode path": executable when perms[2] is 'x'.
            const char* space = static_cast<const char*>(std::memchr(line, ' ', length));
            // The character three places after the first space is the third permission flag, which
            // is 'x' for executable mappings.
            if (space != nullptr && space + 3 < line + length && space[3] == 'x' &&
                HoldsFrame(line, length, frames)) {
                if (line[length - 1] == '\n')
                    --length;
                // The LF ending is replaced with CR LF to match the rest of the report.
                line[length++] = '\r';
                line[length++] = '\n';
                WriteAll(fd, line, length);
            }
            length = 0;
        }
    }
    ::close(maps);
}

// Takes over the descriptor and closes it. A failed open (a negative descriptor) writes nothing.
void WriteReport(int fd, const TSignalText& text, const void* const* frames) {
    if (fd < 0)
        return;
    WriteAll(fd, text.Data(), text.Length());
    CopyCodeMappings(fd, frames);
    ::close(fd);
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
    if (gHandling == 0) {
        gHandling = 1;
        TSignalText text;
        text.Add("date/time          : ");
        AddUtcTime(text);
        text.Add("\r\n");
        text.Add(gPrelude);
        text.Add("caught in          : fatal signal\r\nexception class    : ");
        text.Add(SignalName(signal));
        text.Add("\r\n");
        if (signal == SIGSEGV || signal == SIGBUS) {
            text.Add("exception message  : access to address ");
            text.AddAddress(info != nullptr ? info->si_addr : nullptr);
            text.Add("\r\n");
        }
        text.Add("\r\nstack (return addresses):\r\n");
        // The dump ends its frames with a null entry.
        const void* frames[MaxFrames + 1] = {};
        const std::size_t count =
            boost::stacktrace::safe_dump_to(0, static_cast<void*>(frames), sizeof(frames));
        for (std::size_t i = 0; i < count && frames[i] != nullptr; ++i) {
            text.AddNumber(i, 10, 2);
            text.Add("# ");
            text.AddAddress(frames[i]);
            text.Add("\r\n");
        }
        text.Add("\r\ncode mappings:\r\n");

        // The report file collects every crash, each after a separator. The pending file is
        // truncated and so holds only the latest one.
        const int report = ::open(gReportPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (report >= 0)
            WriteAll(report, gSeparator, std::strlen(gSeparator));
        WriteReport(report, text, frames);
        WriteReport(::open(gPendingPath, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644), text, frames);
    }
    // The default action ends the process as the signal would have without us.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

// Must run before any crash can be reported, once the report paths and header fields are
// available. The buffers keep the values of this moment.
void InstallFatalSignalHandlers() {
    CopyText(gReportPath, sizeof(gReportPath), ReportFileName().toLocal8Bit());
    CopyText(gPendingPath, sizeof(gPendingPath), PendingReportFileName().toLocal8Bit());
    CopyText(gSeparator, sizeof(gSeparator), ReportSeparator());
    TProblemReport fields;
    fields.Headers = ReportHeaderFields();
    // The report text without its time line, error and stack: what a signal cannot compose.
    QStringList lines = ComposeReportText(fields, false).split(QStringLiteral("\r\n"));
    // Drops the time line; the handler writes its own from the clock at the moment of the crash.
    lines.removeFirst();
    CopyText(gPrelude, sizeof(gPrelude),
             (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    // The handler creates files but never folders, so the folder has to exist beforehand.
    QDir().mkpath(DataFolder());

    stack_t alternate{};
    alternate.ss_sp = gAlternateStack;
    alternate.ss_size = sizeof(gAlternateStack);
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO supplies the faulting address used for SIGSEGV and SIGBUS. Without SA_NODEFER the
    // signal stays blocked while the handler runs, so the re-raise takes effect when the handler
    // returns.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : HandledSignals)
        ::sigaction(signal, &action, nullptr);
}

// Restores the default action for the same five signals. The alternate stack stays registered.
void UninstallFatalSignalHandlers() {
    for (int signal : HandledSignals)
        ::signal(signal, SIG_DFL);
}
