// The seam between the USB head list and the operating system's HID services: enumeration and
// report I/O. The program uses hidapi's hidraw backend; tests put a scripted backend here,
// since the machines that run them have no HID devices.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

namespace hid {

struct DeviceInfo {
    QString Path;  // the hidraw node, unique per attached interface
    quint16 VendorID = 0;
    quint16 ProductID = 0;
    QString ProductName;
    QString SerialNumber;
};

// An open device; closing is destruction. Read runs on the device's reading thread while Write
// runs on the main thread: an implementation makes that safe.
class DeviceHandle {
public:
    virtual ~DeviceHandle();
    // Copies the next input report's data into `buffer`: its length, 0 when none arrives within
    // `timeoutMs` (0: only look), -1 when the device failed (unplugged).
    virtual int Read(unsigned char* buffer, std::size_t size, int timeoutMs) = 0;
    // Writes one output report, report identifier first; the bytes written or -1.
    virtual int Write(const QByteArray& report) = 0;
};

class Backend {
public:
    virtual ~Backend();
    // Every HID device attached now, whatever its vendor.
    virtual std::vector<DeviceInfo> Enumerate() = 0;
    // nullptr with `error` filled in when the device cannot be opened.
    virtual std::unique_ptr<DeviceHandle> Open(const QString& path, QString& error) = 0;
};

// The real backend over hidapi (hidraw).
std::unique_ptr<Backend> CreateHidapiBackend();

}  // namespace hid
