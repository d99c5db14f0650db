// The two packet detectors of the serial line, over the raw byte stream and without a port:
// the frame detector cuts DLE STX ... DLE ETX frames out of the stream, the reset detector
// spots the head's restart notice "RESET". Both see every byte, in order, whatever the chunking.
#pragma once

#include <vector>

#include <QByteArray>
#include <QByteArrayView>

#include "link/hdlc.h"

namespace transport {

// Something the detectors found, in stream order.
struct DetectorEvent {
    enum Kind {
        FrameStarted,    // DLE STX seen; a time-out runs from here
        FrameDelivered,  // Body: the bytes between DLE STX and DLE ETX, still DLE-stuffed
        FrameDropped,    // an unfinished frame was given up (a new start, too long, a restart notice)
        ResetNotice,     // the head's restart notice
    };
    Kind kind;
    QByteArray Body;

    bool operator==(const DetectorEvent&) const = default;
};

// Frame rule: that of the frame codec's splitter (hdlc::FrameSplitter), which also drops a body
// longer than MaxBodySize. The detector reports each start and drop as it happens, since the
// serial line's frame time-out runs from a frame's start.
// Reset rule. The notice is "RES" followed by "ET" with no frame start or end between them.
// The bytes between are limited to MaxResetGap: with no limit, any "RES" inside binary reply
// data followed by an "ET" frames later would read as a head restart and drop the link in the
// middle of a scan. Outside a frame the notice is reported at once. Inside one the same bytes
// may be reply data (a text file from the head store, binary readings), so there the notice
// only becomes pending: the next byte of the stream cancels it and the frame goes on, while a
// head that restarted in mid-frame stops sending, and the transport confirms a notice the line
// stays quiet after (ConfirmNotice). Whether a notice is pending depends only on the bytes fed
// so far, never on how they were cut into reads.
class PacketDetector {
public:
    static constexpr qsizetype MaxBodySize = hdlc::FrameSplitter::DefaultMaxBody;
    static constexpr qsizetype MaxResetGap = 16;

    // Appends what this chunk completes to `events`.
    void Feed(QByteArrayView chunk, std::vector<DetectorEvent>& events);

    // The line stayed quiet after a pending notice: the head restarted in mid-frame. Drops
    // the frame and reports the notice; does nothing when no notice is pending.
    void ConfirmNotice(std::vector<DetectorEvent>& events);

    // The frame time-out ran out: forget the unfinished frame (and a notice pending in it)
    // and wait for the next start.
    void AbandonFrame();
    // Back to the state of a freshly opened port.
    void Reset();

    bool InFrame() const { return FFrames.InFrame(); }
    // The bytes fed so far end with a notice inside a frame.
    bool NoticePending() const { return FNoticePending; }
    qsizetype BufferedBytes() const { return FFrames.BufferedBytes(); }

private:
    void FeedFrameByte(char byte, std::vector<DetectorEvent>& events);
    bool FeedResetByte(char byte);

    // frame detector
    hdlc::FrameSplitter FFrames{MaxBodySize};

    // reset detector; positions count bytes since the last Reset
    qint64 FPosition = 0;
    qint64 FStartEnd = -1;  // position just after the latest "RES", -1 when none is open
    char FLast[2] = {0, 0};
    bool FNoticePending = false;
};

}  // namespace transport
