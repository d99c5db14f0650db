/*
 * Opens a pseudo-terminal master without blocking, keeps its own descriptor on the slave, sets
 * that slave to raw mode, can publish a symbolic link to it, and then drives all traffic through
 * two socket notifiers on the master. Write appends to FPending and Flush sends as much as the
 * master accepts, turning the write notifier on only while bytes remain. ReadAvailable drains
 * everything readable into one bytesReceived emission. Open always starts with Close, so each
 * successful Open gives a new slave device.
 */
#include "tools/headsim/PtyPort.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>

namespace headsim {

PtyPort::PtyPort(QObject* parent)
    : QObject(parent) {}

// The link is removed only here and not in Close, so after a hang-up it keeps pointing at the old
// slave until the next Open replaces it.
PtyPort::~PtyPort() {
    Close();
    if (!FLinkPath.isEmpty()) {
        QFile::remove(FLinkPath);
    }
}

// The message is built before Close because the close calls can overwrite errno. Callers write
// "return Fail(...)", which releases whatever Open had already acquired.
bool PtyPort::Fail(const QString& what) {
    FError = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
    Close();
    return false;
}

bool PtyPort::Open(const QString& linkPath) {
    Close();
    FError.clear();
    // O_NONBLOCK lets the read and write loops below stop at EAGAIN instead of blocking the event
    // loop.
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FMaster < 0) {
        return Fail(QStringLiteral("posix_openpt"));
    }
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) {
        return Fail(QStringLiteral("unlockpt"));
    }
    char name[128];
    // ptsname_r writes the slave's name into a caller buffer of 128 bytes.
    if (ptsname_r(FMaster, name, sizeof name) != 0) {
        return Fail(QStringLiteral("ptsname"));
    }
    FSlavePath = QString::fromLocal8Bit(name);
    FSlaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlaveKeeper < 0) {
        return Fail(QStringLiteral("open %1").arg(FSlavePath));
    }
    termios tio{};
    if (tcgetattr(FSlaveKeeper, &tio) != 0) {
        return Fail(QStringLiteral("tcgetattr"));
    }
    // Raw mode stops the line discipline from echoing, translating or buffering bytes by line; the
    // speed is set so a client that reads it finds a normal serial setting.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    if (tcsetattr(FSlaveKeeper, TCSANOW, &tio) != 0) {
        return Fail(QStringLiteral("tcsetattr"));
    }

    if (!linkPath.isEmpty()) {
        // Replace the link atomically so a client never finds it missing or half made.
        const QByteArray temporary = QFile::encodeName(linkPath + QStringLiteral(".new"));
        ::unlink(temporary.constData());
        // The link is first made under a ".new" name and then renamed over the final path, because
        // rename replaces an existing link in one step. The unlink before it clears a leftover
        // temporary name, which would otherwise make symlink fail.
        if (::symlink(name, temporary.constData()) != 0 ||
            ::rename(temporary.constData(), QFile::encodeName(linkPath).constData()) != 0) {
            return Fail(QStringLiteral("link %1").arg(linkPath));
        }
        FLinkPath = linkPath;
    }

    // The notifiers are created only after every step has succeeded, so a failed Open leaves none
    // watching a closed descriptor.
    FReadNotifier = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Read);
    connect(FReadNotifier.get(), &QSocketNotifier::activated, this, &PtyPort::ReadAvailable);
    FWriteNotifier = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Write);
    // A pty master is almost always writable, so an enabled write notifier would fire all the
    // time; Flush enables it only while bytes are queued.
    FWriteNotifier->setEnabled(false);
    connect(FWriteNotifier.get(), &QSocketNotifier::activated, this, &PtyPort::Flush);
    return true;
}

void PtyPort::Close() {
    // The notifiers go before the descriptors they watch are closed, so they never refer to a
    // closed or reused descriptor. Unsent bytes are discarded.
    FReadNotifier.reset();
    FWriteNotifier.reset();
    FPending.clear();
    if (FSlaveKeeper >= 0) {
        ::close(FSlaveKeeper);
        FSlaveKeeper = -1;
    }
    if (FMaster >= 0) {
        ::close(FMaster);
        FMaster = -1;
    }
}

void PtyPort::Write(const QByteArray& bytes) {
    // After Close, writes are dropped rather than queued for a later Open.
    if (FMaster < 0) {
        return;
    }
    FPending.append(bytes);
    Flush();
}

void PtyPort::Flush() {
    while (!FPending.isEmpty()) {
        const ssize_t written = ::write(FMaster, FPending.constData(), static_cast<size_t>(FPending.size()));
        if (written > 0) {
            FPending.remove(0, written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            // A return of zero or any error other than EINTR also ends the loop; the remaining
            // bytes stay queued.
            break;  // the terminal's buffer is full; the write notifier resumes
        }
    }
    if (FWriteNotifier) {
        FWriteNotifier->setEnabled(!FPending.isEmpty());
    }
}

void PtyPort::ReadAvailable() {
    char buffer[4096];
    QByteArray received;
    for (;;) {
        const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (!received.isEmpty()) {
        // Several frames, or part of one, can arrive in a single emission, so the receiver has to
        // split them itself.
        emit bytesReceived(received);
    }
}

}  // namespace headsim
