// The serial line as a framed link: frames and the restart notice come out of the port's own
// detectors; a reply's CRC is checked; opening is by the port's number.
#pragma once

#include <memory>

#include <QTimer>

#include "link/FramedLink.h"
#include "link/HeadLink.h"

namespace transport {

class SerialFramedLink : public FramedLink {
    Q_OBJECT
public:
    // How long after a close the port is looked at again to report whether it closed, in ms.
    static constexpr int CloseCheckMs = 500;

    // Without a port, the real serial port.
    explicit SerialFramedLink(std::unique_ptr<SerialLink> Port = nullptr, QObject* Parent = nullptr);
    ~SerialFramedLink() override;

    SerialLink& Port() { return *FPort; }
    // A close whose outcome is still to be reported.
    bool CloseReportPending() const { return FClosePending; }

    CrcPolicy Crc() const override { return CrcPolicy::Checked; }
    int ReplyAllowance() const override { return 0; }
    QString TimeoutText(const QString& FullCommand) const override;
    bool Open(const TLinkTarget& Target) override;
    bool Close() override;
    void ReportClose() override;
    bool IsUp() const override { return FPort->IsOpen(); }
    void Write(const QByteArray& Frame) override;

private:
    void OnLineError();

    std::unique_ptr<SerialLink> FPort;
    bool FClosePending = false;
    QTimer FCloseCheck;
};

}  // namespace transport
