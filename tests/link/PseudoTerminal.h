// A pseudo-terminal whose master side plays the head, for tests that need a real serial
// device: the slave path opens with QSerialPort like any serial port.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

class PseudoTerminal {
public:
    PseudoTerminal() {
        FMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0)
            return;
        FSlavePath = QString::fromLocal8Bit(ptsname(FMaster));
        fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() { CloseMaster(); }

    const QString& SlavePath() const { return FSlavePath; }
    int Master() const { return FMaster; }
    void Send(const QByteArray& bytes) const {
        ASSERT_EQ(::write(FMaster, bytes.constData(), bytes.size()), bytes.size());
    }
    QByteArray Receive() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(FMaster, buffer, sizeof buffer)) > 0;)
            FReceived.append(buffer, n);
        return FReceived;
    }
    void CloseMaster() {
        if (FMaster >= 0)
            ::close(FMaster);
        FMaster = -1;
    }

private:
    int FMaster = -1;
    QString FSlavePath;
    QByteArray FReceived;
};

}  // namespace testsupport
