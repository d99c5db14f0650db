// Hot-plug of HID devices from libudev: the monitor socket of subsystem "hidraw" is watched on
// the event loop and every burst of add/remove events becomes one Changed signal.
#pragma once

#include <memory>

#include <QObject>
#include <QSocketNotifier>

struct udev;
struct udev_monitor;

namespace hid {

class UdevMonitor : public QObject {
    Q_OBJECT
public:
    explicit UdevMonitor(QObject* parent = nullptr);
    ~UdevMonitor() override;

    // False when the udev monitor could not be set up (no netlink access); hot-plug is then
    // seen only when a device's reads fail.
    bool Available() const { return FNotifier != nullptr; }

signals:
    void Changed();

private:
    void OnActivated();

    udev* FUdev = nullptr;
    udev_monitor* FMonitor = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace hid
