// The TCP/IP serial adapter: a QTcpSocket client to Host:Port that hands every received byte on
// as it comes; framing over TCP is TcpFramedLink's. Events are signals on the thread that owns
// the object.
#pragma once

#include <QAbstractSocket>
#include <QTcpSocket>
#include <QTimer>

#include "foundation/Exceptions.h"
#include "link/HeadLink.h"

namespace transport {

// An error of the socket itself. The problem reporter recognises it by its class and keeps it
// out of the bug report window: the engine already reports a broken link in its own words.
class ESocketError : public Exception {
public:
    using Exception::Exception;
};

class TcpTransport : public TcpLink {
    Q_OBJECT
public:
    explicit TcpTransport(QObject* parent = nullptr);
    ~TcpTransport() override;

    void Activate() override;
    void Deactivate() override;

    bool IsOpen() const override;
    void Write(const QByteArray& bytes) override;
    void Close() override { Deactivate(); }

private:
    void OnError(QAbstractSocket::SocketError error);
    void OnReadyRead();
    void DeliverIncoming();

    QTcpSocket FSocket;
    // Read and not yet handed on, and a delivery call posted for them.
    QByteArray FIncoming;
    QTimer FDelivery;
};

// The errno-style code for a socket platform error (0 for none, EIO when it has no equivalent).
int SystemErrorCode(QAbstractSocket::SocketError error);

}  // namespace transport
