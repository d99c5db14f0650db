/*
 * Talks to the simulated head over a QIODevice: each readyRead logs the raw bytes and feeds the
 * frame splitter, whose complete bodies queue until NextReply takes the oldest and decodes it.
 */
#include "tests/tools/HeadClient.h"

#include "tests/support/EventLoop.h"

namespace headtest {

HeadClient::HeadClient(QIODevice& device)
    : FDevice(device) {
    QObject::connect(&device, &QIODevice::readyRead, &FContext, [this] {
        const QByteArray bytes = FDevice.readAll();
        ++FReads;
        FReceived.append(bytes);
        FBodies.append(FSplitter.Feed(bytes));
    });
}

void HeadClient::Send(quint8 opcode, const QByteArray& params) {
    QByteArray payload;
    payload.append('\1').append('\0').append(static_cast<char>(opcode)).append(params);
    SendRaw(hdlc::EncodeFrame(payload));
}

void HeadClient::SendRaw(const QByteArray& bytes) {
    FDevice.write(bytes);
}

std::optional<ProcessedPacket> HeadClient::Request(quint8 opcode, const QByteArray& params,
                                                   std::chrono::milliseconds timeout) {
    Send(opcode, params);
    // Replies are taken in arrival order, so an earlier reply not yet taken is what this returns,
    // not the answer to this request.
    return NextReply(timeout);
}

std::optional<ProcessedPacket> HeadClient::NextReply(std::chrono::milliseconds timeout) {
    if (!testsupport::WaitUntil([this] { return !FBodies.isEmpty(); }, timeout)) {
        return std::nullopt;
    }
    ProcessedPacket packet;
    packet.Data = FBodies.takeFirst();
    hdlc::DecodeFrame(packet);
    return packet;
}

}  // namespace headtest
