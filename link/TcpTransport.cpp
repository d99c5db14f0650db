#include "link/TcpTransport.h"

#include <cerrno>
#include <sys/socket.h>
#include <utility>

#include <QtDebug>

#include "foundation/Exceptions.h"

namespace transport {

namespace {

// Qt names socket failures by kind and keeps the system's code to itself; the head link cycle
// reports errors by system code, so each kind maps to the errno that raises it.
constexpr std::pair<QAbstractSocket::SocketError, int> ErrorCodes[] = {
    {QAbstractSocket::ConnectionRefusedError, ECONNREFUSED},
    {QAbstractSocket::RemoteHostClosedError, ECONNRESET},
    {QAbstractSocket::HostNotFoundError, EHOSTUNREACH},
    {QAbstractSocket::SocketAccessError, EACCES},
    {QAbstractSocket::SocketResourceError, EMFILE},
    {QAbstractSocket::SocketTimeoutError, ETIMEDOUT},
    {QAbstractSocket::DatagramTooLargeError, EMSGSIZE},
    {QAbstractSocket::NetworkError, ENETUNREACH},
    {QAbstractSocket::AddressInUseError, EADDRINUSE},
    {QAbstractSocket::SocketAddressNotAvailableError, EADDRNOTAVAIL},
    {QAbstractSocket::UnsupportedSocketOperationError, EOPNOTSUPP},
    {QAbstractSocket::ProxyAuthenticationRequiredError, EACCES},
    {QAbstractSocket::ProxyConnectionRefusedError, ECONNREFUSED},
    {QAbstractSocket::ProxyConnectionClosedError, ECONNRESET},
    {QAbstractSocket::ProxyConnectionTimeoutError, ETIMEDOUT},
    {QAbstractSocket::ProxyNotFoundError, EHOSTUNREACH},
    {QAbstractSocket::OperationError, EINVAL},
    {QAbstractSocket::TemporaryError, EAGAIN},
};

}  // namespace

int SystemErrorCode(QAbstractSocket::SocketError error) {
    for (const auto& [kind, code] : ErrorCodes)
        if (kind == error)
            return code;
    return EIO;
}

TcpTransport::TcpTransport(QObject* parent)
    : TcpLink(parent) {
    connect(&FSocket, &QTcpSocket::connected, this, [this] {
        // One small request waits for one reply: nothing is gained by holding it back.
        FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit Connected();
    });
    connect(&FSocket, &QTcpSocket::disconnected, this, [this] {
        // What the adapter sent before it closed comes first; after abort() the device is
        // already closed and holds nothing to read.
        if (FSocket.isOpen())
            FIncoming += FSocket.readAll();
        DeliverIncoming();
        emit Disconnected();
    });
    connect(&FSocket, &QTcpSocket::errorOccurred, this, &TcpTransport::OnError);
    connect(&FSocket, &QTcpSocket::readyRead, this, &TcpTransport::OnReadyRead);
    FDelivery.setSingleShot(true);
    FDelivery.setInterval(0);
    connect(&FDelivery, &QTimer::timeout, this, &TcpTransport::DeliverIncoming);
}

TcpTransport::~TcpTransport() {
    FSocket.disconnect(this);
}

void TcpTransport::OnReadyRead() {
    // Handed on from the next pass of the event loop, not inside readyRead: the socket does not
    // emit readyRead again while a handler of it runs, and the engine's handler may wait in the
    // event loop for the rest of a reply. A zero timer rather than a posted call: a posted call
    // wakes the loop through its event descriptor (a write, and a poll and a read to clear it,
    // for every reply), while a due timer only makes the next poll return at once.
    FIncoming += FSocket.readAll();
    if (!FDelivery.isActive() && !FIncoming.isEmpty())
        FDelivery.start();
}

void TcpTransport::DeliverIncoming() {
    FDelivery.stop();
    const QByteArray bytes = std::exchange(FIncoming, {});
    if (!bytes.isEmpty())
        emit DataReceived(bytes);
}

void TcpTransport::Activate() {
    if (FSocket.state() != QAbstractSocket::UnconnectedState)
        return;
    FSocket.connectToHost(Host(), quint16(Port()));
}

void TcpTransport::Deactivate() {
    if (FSocket.state() == QAbstractSocket::UnconnectedState)
        return;
    // What was written still goes out; abort then ends the connection at once and, when it
    // was up, emits disconnected before returning.
    FIncoming.clear();
    FSocket.flush();
    FSocket.abort();
}

bool TcpTransport::IsOpen() const {
    return FSocket.state() == QAbstractSocket::ConnectedState;
}

void TcpTransport::Write(const QByteArray& bytes) {
    if (!IsOpen())
        throw ESocketError(QStringLiteral("%1: not connected").arg(Description()));
    // A request is a few bytes and the socket is idle between requests: sent straight away,
    // it goes out without the socket's write buffer arming a write notifier and flushing on
    // the next pass of the event loop (two wake-ups and a poll for every request). Whatever
    // the kernel does not take at once, and every error, goes the socket's own way, which
    // buffers the rest behind what was sent and reports the error as always.
    qsizetype sent = 0;
    const qintptr descriptor = FSocket.socketDescriptor();
    if (descriptor >= 0 && FSocket.bytesToWrite() == 0) {
        ssize_t n = 0;
        do
            n = ::send(int(descriptor), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        sent = n > 0 ? qsizetype(n) : 0;
    }
    if (sent == bytes.size())
        return;
    const QByteArray rest = sent == 0 ? bytes : bytes.mid(sent);
    if (FSocket.write(rest) != rest.size())
        throw ESocketError(QStringLiteral("%1: %2").arg(Description(), FSocket.errorString()));
}

void TcpTransport::OnError(QAbstractSocket::SocketError error) {
    // The adapter closing its end is the end of the connection, reported by Disconnected as
    // the socket platform of the system did; it is not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    DeliverIncoming();
    TcpError event{SystemErrorCode(error), FSocket.errorString()};
    emit ErrorOccurred(event);
    if (event.ErrorCode != 0)
        qWarning().noquote() << "Unhandled socket error" << event.ErrorCode << "on" << Description() << ":"
                             << event.Message;
}

}  // namespace transport
