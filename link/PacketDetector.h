// The two packet detectors of the serial line, over the raw byte stream and without a port:
// the frame detector cuts DLE STX ... DLE ETX frames out of the stream, the reset detector
// spots the head's restart notice "RESET". Both see every byte, in order, whatever the chunking.
#pragma once

#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace transport {

// Something the detectors found, in stream order.
struct DetectorEvent {
    enum Kind {
        FrameStarted,    // DLE STX seen; a time-out runs from here
        FrameDelivered,  // Body: the bytes between DLE STX and DLE ETX, still DLE-stuffed
        FrameDropped,    // an unfinished frame was given up (a new start, or too long)
        ResetNotice,     // the head's restart notice
    };
    Kind kind;
    QByteArray Body;

    bool operator==(const DetectorEvent&) const = default;
};

// Frame rule. The frame codec doubles every DLE of the body, so inside a frame a DLE that
// belongs to a delimiter is the last of an odd-length run of DLEs: DLE DLE ETX is a data
// byte 0x10 followed by data 0x03, while DLE DLE DLE ETX is data 0x10 and then the end. A plain
// string match for DLE ETX would end such a frame in the middle of its data.
// - Between frames any DLE STX starts a frame, whatever came before it, so noise never hides
//   the frame that follows it.
// - Inside a frame, an unstuffed DLE STX means the frame being received was cut off (the head
//   restarted, bytes were lost): it is dropped and a new frame starts at that DLE STX.
// - A body longer than MaxBodySize is dropped, so garbage that happens to start with DLE STX
//   cannot grow the buffer without bound.
// Reset rule. The notice is "RES" followed by "ET". The bytes between are limited to
// MaxResetGap: with no limit, any "RES" inside binary reply data followed by an "ET" frames
// later would read as a head restart and drop the link in the middle of a scan.
class PacketDetector {
public:
    static constexpr qsizetype MaxBodySize = 64 * 1024;
    static constexpr qsizetype MaxResetGap = 16;

    // Appends what this chunk completes to `events`.
    void Feed(QByteArrayView chunk, std::vector<DetectorEvent>& events);

    // The frame time-out ran out: forget the unfinished frame and wait for the next start.
    void AbandonFrame();
    // Back to the state of a freshly opened port.
    void Reset();

    bool InFrame() const { return FInFrame; }
    qsizetype BufferedBytes() const { return FBody.size(); }

private:
    void FeedFrameByte(char byte, std::vector<DetectorEvent>& events);
    void FeedBodySpan(QByteArrayView span, std::vector<DetectorEvent>& events);
    void StartFrame(std::vector<DetectorEvent>& events);
    void DropFrame(std::vector<DetectorEvent>& events);
    bool FeedResetByte(char byte);

    // frame detector
    bool FInFrame = false;
    bool FPreviousWasDle = false;  // between frames
    qsizetype FDleRun = 0;         // inside a frame: length of the DLE run just received
    QByteArray FBody;

    // reset detector; positions count bytes since the last Reset
    qint64 FPosition = 0;
    qint64 FStartEnd = -1;  // position just after the latest "RES", -1 when none is open
    char FLast[2] = {0, 0};
};

}  // namespace transport
