// A small HTTP server on 127.0.0.1 for the upload tests: it takes each request whole (headers
// and a Content-Length body), keeps it, and answers with the status line it is given.
#pragma once

#include <memory>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

struct TReceivedRequest {
    QByteArray RequestLine;  // "POST /bugreport HTTP/1.1"
    QByteArray Headers;
    QByteArray Body;
};

class TReportServer : public QObject {
public:
    TReportServer() {
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // What the server answers: "200 OK", "500 Internal Server Error", ...
    QByteArray Status = "200 OK";
    QList<TReceivedRequest> Requests;

    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(FServer.serverPort()); }

private:
    void Read(QTcpSocket* socket) {
        QByteArray& buffer = FBuffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray head = buffer.left(headerEnd);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        TReceivedRequest request;
        request.RequestLine = head.left(head.indexOf("\r\n"));
        request.Headers = head.mid(head.indexOf("\r\n") + 2);
        request.Body = buffer.mid(headerEnd + 4, length);
        Requests << request;
        FBuffers.remove(socket);
        socket->write("HTTP/1.1 " + Status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

}  // namespace testsupport
