// The engine's side of the head link, as little of it as the simulated head's tests need:
// frames a request with the codec, and collects and decodes what comes back.
#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>

#include "link/hdlc.h"

namespace headtest {

using namespace std::chrono_literals;

class HeadClient {
public:
    explicit HeadClient(QIODevice& device);

    // Frames channel 1, 0x00, opcode, params and writes it.
    void Send(quint8 opcode, const QByteArray& params = {});
    void SendRaw(const QByteArray& bytes);
    // Sends, then waits for the next reply frame and decodes it.
    std::optional<ProcessedPacket> Request(quint8 opcode, const QByteArray& params = {},
                                           std::chrono::milliseconds timeout = 5s);
    // The next frame not yet taken, waiting for it up to the timeout.
    std::optional<ProcessedPacket> NextReply(std::chrono::milliseconds timeout = 5s);

    // Every byte received so far, and how many separate reads delivered them.
    const QByteArray& Received() const { return FReceived; }
    int Reads() const { return FReads; }
    void ForgetReceived() { FReceived.clear(); }

private:
    QIODevice& FDevice;
    QObject FContext;  // ends the connection to the device with the client
    hdlc::FrameSplitter FSplitter;
    QList<QByteArray> FBodies;
    QByteArray FReceived;
    int FReads = 0;
};

}  // namespace headtest
