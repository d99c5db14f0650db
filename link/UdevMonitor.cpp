#include "link/UdevMonitor.h"

#include <libudev.h>

#include <QtDebug>

namespace hid {

UdevMonitor::UdevMonitor(QObject* parent)
    : QObject(parent) {
    FUdev = udev_new();
    if (FUdev)
        FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
    if (!FMonitor || udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(FMonitor) < 0) {
        qWarning("USB heads: no udev monitor; plugging and unplugging are seen only through failed reads");
        return;
    }
    FNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(FMonitor), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &UdevMonitor::OnActivated);
}

UdevMonitor::~UdevMonitor() {
    FNotifier.reset();
    if (FMonitor)
        udev_monitor_unref(FMonitor);
    if (FUdev)
        udev_unref(FUdev);
}

void UdevMonitor::OnActivated() {
    // A device with several interfaces arrives as several events; they all end up here in one
    // go when they came together, and the list is rebuilt once for them.
    bool any = false;
    while (udev_device* device = udev_monitor_receive_device(FMonitor)) {
        udev_device_unref(device);
        any = true;
    }
    if (any)
        emit Changed();
}

}  // namespace hid
