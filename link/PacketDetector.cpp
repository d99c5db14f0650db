#include "link/PacketDetector.h"

namespace transport {

namespace {
constexpr char DLE = 0x10;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
}  // namespace

void PacketDetector::Feed(QByteArrayView chunk, std::vector<DetectorEvent>& events) {
    for (const char byte : chunk) {
        FeedFrameByte(byte, events);
        if (FeedResetByte(byte)) {
            // A head that restarts abandons whatever frame it was sending.
            if (FInFrame)
                DropFrame(events);
            events.push_back({DetectorEvent::ResetNotice, {}});
        }
    }
}

void PacketDetector::FeedFrameByte(char byte, std::vector<DetectorEvent>& events) {
    if (!FInFrame) {
        if (byte == STX && FPreviousWasDle)
            StartFrame(events);
        else
            FPreviousWasDle = byte == DLE;
        return;
    }
    const bool delimiterDle = FDleRun % 2 == 1;
    if (byte == DLE) {
        ++FDleRun;
        FBody.append(byte);
    } else if (delimiterDle && byte == ETX) {
        FBody.chop(1);
        events.push_back({DetectorEvent::FrameDelivered, FBody});
        FBody.clear();
        FInFrame = false;
        FPreviousWasDle = false;
        FDleRun = 0;
        FStartEnd = -1;
        return;
    } else if (delimiterDle && byte == STX) {
        DropFrame(events);
        StartFrame(events);
        return;
    } else {
        // A DLE run of odd length before any other byte is a stuffing fault; the byte stays in
        // the body and the frame codec's unstuffing decides what it means.
        FDleRun = 0;
        FBody.append(byte);
    }
    if (FBody.size() > MaxBodySize) {
        DropFrame(events);
        FPreviousWasDle = byte == DLE;
    }
}

void PacketDetector::StartFrame(std::vector<DetectorEvent>& events) {
    FInFrame = true;
    FBody.clear();
    FDleRun = 0;
    FStartEnd = -1;
    events.push_back({DetectorEvent::FrameStarted, {}});
}

void PacketDetector::DropFrame(std::vector<DetectorEvent>& events) {
    AbandonFrame();
    events.push_back({DetectorEvent::FrameDropped, {}});
}

void PacketDetector::AbandonFrame() {
    FInFrame = false;
    FPreviousWasDle = false;
    FDleRun = 0;
    FBody.clear();
    // Release the storage too: one oversized frame must not keep its memory for the session.
    FBody.squeeze();
}

bool PacketDetector::FeedResetByte(char byte) {
    bool notice = false;
    // "ET" ends a notice when it starts at or after the end of the latest "RES" and no more
    // than MaxResetGap bytes after it; start and end never share a byte.
    if (byte == 'T' && FLast[1] == 'E' && FStartEnd >= 0) {
        const qint64 endStart = FPosition - 1;
        if (endStart >= FStartEnd && endStart - FStartEnd <= MaxResetGap)
            notice = true;
    }
    if (byte == 'S' && FLast[1] == 'E' && FLast[0] == 'R')
        FStartEnd = FPosition + 1;
    if (notice || (FStartEnd >= 0 && FPosition - FStartEnd > MaxResetGap))
        FStartEnd = -1;
    FLast[0] = FLast[1];
    FLast[1] = byte;
    ++FPosition;
    return notice;
}

void PacketDetector::Reset() {
    AbandonFrame();
    FPosition = 0;
    FStartEnd = -1;
    FLast[0] = FLast[1] = 0;
}

}  // namespace transport
