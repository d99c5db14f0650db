// The head's end of a pseudo-terminal: the program under test opens the slave device as a
// serial port, the simulated head reads and writes the master. Raw mode, no echo, no line
// editing, so every byte passes unchanged in both directions.
#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

namespace headsim {

class PtyPort : public QObject {
    Q_OBJECT

public:
    explicit PtyPort(QObject* parent = nullptr);
    ~PtyPort() override;

    // Opens a new pseudo-terminal; with a link path, a symbolic link there points at its
    // slave device (replaced, never followed). False with ErrorString set on failure.
    bool Open(const QString& linkPath = {});
    // Hangs up: the slave side sees the line drop. Open() gives a new device afterwards.
    void Close();
    bool IsOpen() const { return FMaster >= 0; }

    QString SlavePath() const { return FSlavePath; }
    QString LinkPath() const { return FLinkPath; }
    QString ErrorString() const { return FError; }

    // Queues the bytes; what the terminal cannot take now goes out when it can.
    void Write(const QByteArray& bytes);

signals:
    void bytesReceived(const QByteArray& bytes);

private:
    void ReadAvailable();
    void Flush();
    bool Fail(const QString& what);

    int FMaster = -1;
    // Held open so that the master never sees a hang-up while no client has the port open.
    int FSlaveKeeper = -1;
    QString FSlavePath;
    QString FLinkPath;
    QString FError;
    QByteArray FPending;
    std::unique_ptr<QSocketNotifier> FReadNotifier;
    std::unique_ptr<QSocketNotifier> FWriteNotifier;
};

}  // namespace headsim
