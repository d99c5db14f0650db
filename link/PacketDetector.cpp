#include "link/PacketDetector.h"

namespace transport {

void PacketDetector::Feed(QByteArrayView chunk, std::vector<DetectorEvent>& events) {
    for (const char byte : chunk) {
        // Another byte: whatever frame a pending notice was in goes on, so it was data.
        FNoticePending = false;
        FeedFrameByte(byte, events);
        if (FeedResetByte(byte)) {
            if (FFrames.InFrame())
                FNoticePending = true;
            else
                events.push_back({DetectorEvent::ResetNotice, {}});
        }
    }
}

void PacketDetector::ConfirmNotice(std::vector<DetectorEvent>& events) {
    if (!FNoticePending)
        return;
    // A head that restarts abandons whatever frame it was sending.
    AbandonFrame();
    events.push_back({DetectorEvent::FrameDropped, {}});
    events.push_back({DetectorEvent::ResetNotice, {}});
}

void PacketDetector::FeedFrameByte(char byte, std::vector<DetectorEvent>& events) {
    using Step = hdlc::FrameSplitter::Step;
    switch (FFrames.FeedByte(byte)) {
    case Step::None:
        return;
    case Step::Overflowed:
        events.push_back({DetectorEvent::FrameDropped, {}});
        return;
    case Step::Restarted:
        events.push_back({DetectorEvent::FrameDropped, {}});
        [[fallthrough]];
    case Step::Started:
        events.push_back({DetectorEvent::FrameStarted, {}});
        break;
    case Step::Completed:
        events.push_back({DetectorEvent::FrameDelivered, FFrames.TakeBody()});
        break;
    }
    // A notice never spans a frame's start or end: "RES" ending one frame and "ET" in the
    // next is reply data, not a restart.
    FStartEnd = -1;
}

void PacketDetector::AbandonFrame() {
    FFrames.Reset();
    FNoticePending = false;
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
