// A small HTTP/1.1 server on 127.0.0.1 for download tests: answers each path from a table
// (status, body, extra headers), can hold a request without answering until the test releases
// it, and records every request line with its headers. One request per connection.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

class TLocalHttpServer {
public:
    struct TPage {
        int Status = 200;
        QByteArray Reason = "OK";
        QByteArray Body;
        QList<QByteArray> Headers;  // "Name: value"
        bool Hold = false;          // keep the connection open without an answer
    };
    struct TRequest {
        QByteArray Line;  // "GET /path?query HTTP/1.1"
        QByteArray Path;  // "/path?query"
        QByteArray Head;  // the whole head, request line and headers
    };

    TLocalHttpServer() {
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection())
                Accept(socket);
        });
        FServer.listen(QHostAddress::LocalHost, 0);
    }

    quint16 Port() const { return FServer.serverPort(); }
    // "127.0.0.1:port", an address without a scheme.
    QString HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }

    void Serve(const QByteArray& path, const TPage& page) { FPages[path] = page; }
    // Answers every held connection now with its page as if it had not been held.
    void ReleaseHeld(int count = -1) {
        while (count != 0 && !FHeld.empty()) {
            auto [socket, path] = FHeld.front();
            FHeld.erase(FHeld.begin());
            if (socket) {
                TPage page = PageFor(path);
                page.Hold = false;
                Answer(socket, page);
            }
            --count;
        }
    }
    const std::vector<TRequest>& Requests() const { return FRequests; }
    int Held() const { return int(FHeld.size()); }

private:
    TPage PageFor(const QByteArray& path) const {
        const QByteArray bare = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
        const auto it = FPages.find(bare);
        if (it != FPages.end())
            return it->second;
        return {404, "Not Found", "no such page", {}, false};
    }

    void Accept(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            TRequest request;
            request.Head = buffer->left(end);
            request.Line = request.Head.left(request.Head.indexOf("\r\n"));
            const QList<QByteArray> parts = request.Line.split(' ');
            request.Path = parts.value(1);
            FRequests.push_back(request);
            buffer->clear();
            const TPage page = PageFor(request.Path);
            if (page.Hold) {
                FHeld.push_back({QPointer<QTcpSocket>(socket), request.Path});
                return;
            }
            Answer(socket, page);
        });
    }

    static void Answer(QTcpSocket* socket, const TPage& page) {
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(page.Status) + ' ' + page.Reason + "\r\n";
        for (const QByteArray& header : page.Headers)
            reply += header + "\r\n";
        reply += "Content-Length: " + QByteArray::number(page.Body.size()) + "\r\nConnection: close\r\n\r\n";
        reply += page.Body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    std::map<QByteArray, TPage> FPages;
    std::vector<TRequest> FRequests;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> FHeld;
};

}  // namespace testsupport
