// hid::Backend over hidapi's hidraw backend.
#include <hidapi/hidapi.h>
#include <mutex>

#include "link/HidBackend.h"

namespace hid {

DeviceHandle::~DeviceHandle() = default;
Backend::~Backend() = default;

namespace {

QString FromWide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

QString LastError(hid_device* device) {
    const QString text = FromWide(hid_error(device));
    return text.isEmpty() ? QStringLiteral("unknown HID error") : text;
}

class HidapiHandle : public DeviceHandle {
public:
    explicit HidapiHandle(hid_device* device)
        : FDevice(device) {}
    ~HidapiHandle() override { hid_close(FDevice); }

    int Read(unsigned char* buffer, std::size_t size, int timeoutMs) override {
        const std::lock_guard lock(FLock);
        return hid_read_timeout(FDevice, buffer, size, timeoutMs);
    }
    int Write(const QByteArray& report) override {
        const std::lock_guard lock(FLock);
        return hid_write(FDevice, reinterpret_cast<const unsigned char*>(report.constData()), report.size());
    }

private:
    hid_device* FDevice;
    // hidapi keeps per-device error state that both hid_read_timeout and hid_write update, and
    // promises nothing about calls on one device from two threads. The reading thread only
    // looks (timeout 0) while holding it, so a write waits at most one non-blocking read.
    std::mutex FLock;
};

class HidapiBackend : public Backend {
public:
    HidapiBackend() {
        static std::once_flag initialised;
        std::call_once(initialised, [] { hid_init(); });
    }

    std::vector<DeviceInfo> Enumerate() override {
        std::vector<DeviceInfo> devices;
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* entry = list; entry; entry = entry->next) {
            devices.push_back({QString::fromLocal8Bit(entry->path), entry->vendor_id, entry->product_id,
                               FromWide(entry->product_string), FromWide(entry->serial_number)});
        }
        hid_free_enumeration(list);
        return devices;
    }

    std::unique_ptr<DeviceHandle> Open(const QString& path, QString& error) override {
        hid_device* device = hid_open_path(path.toLocal8Bit().constData());
        if (!device) {
            error = QStringLiteral("%1: %2").arg(path, LastError(nullptr));
            return nullptr;
        }
        return std::make_unique<HidapiHandle>(device);
    }
};

}  // namespace

std::unique_ptr<Backend> CreateHidapiBackend() {
    return std::make_unique<HidapiBackend>();
}

}  // namespace hid
