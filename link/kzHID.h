// USB heads: the process-wide list of attached HID heads (vendor 0x04D8, product 0xF498), each
// read on a thread of its own with every input report handed to the main thread, output
// reports cut to the heads' 65-byte layout, and the list rebuilt whenever devices come or go.
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>

#include "foundation/AdvancedList.h"
#include "link/HidBackend.h"

namespace hid {
class UdevMonitor;
}

// One attached head, open for reading and writing. Owned by the list's controller side; the
// list itself only refers to it.
class THIDDevice : public QObject {
    Q_OBJECT
public:
    THIDDevice(hid::DeviceInfo info, std::unique_ptr<hid::DeviceHandle> handle);
    // Stops the reading thread, then closes the device.
    ~THIDDevice() override;

    const QString& ProductName() const { return FInfo.ProductName; }
    const QString& SerialNumber() const { return FInfo.SerialNumber; }
    const QString& DevicePath() const { return FInfo.Path; }
    quint16 VendorID() const { return FInfo.VendorID; }
    quint16 ProductID() const { return FInfo.ProductID; }

    // Writes one output report; false when the device refused it.
    bool WriteReport(const QByteArray& report);
    void StartReading();

signals:
    // Both are emitted on the reading thread; connect them queued.
    void ReportReceived(const QByteArray& data);
    void ReadFailed();

private:
    void ReadLoop(std::stop_token stop);

    hid::DeviceInfo FInfo;
    std::unique_ptr<hid::DeviceHandle> FHandle;
    std::jthread FReader;  // declared last: stopped and joined before the handle closes
};

class THIDDevices : public TAdvancedListOf<THIDDevice> {
public:
    static constexpr quint16 HeadVendorID = 0x04D8;
    static constexpr quint16 HeadProductID = 0xF498;
    // Report identifier 0, then 64 data bytes.
    static constexpr int OutputReportLength = 65;
    static constexpr int ReportDataSize = OutputReportLength - 1;

    // Enumerates at once; with `watchHotplug` a udev monitor rebuilds the list on every change.
    explicit THIDDevices(std::unique_ptr<hid::Backend> backend, bool watchHotplug = true);
    ~THIDDevices() override;

    // Called on the main thread for each input report, with the report's data.
    std::function<void(THIDDevice* device, const QByteArray& bytes)> OnData;
    // Called on the main thread for every listed head before the list is rebuilt.
    std::function<void(THIDDevice* device)> OnDisconnected;

    THIDDevice* GetItems(int index) const { return Items(index); }
    // The first listed head with this product name / serial number, or nullptr.
    THIDDevice* DeviceByName(const QString& name) const;
    THIDDevice* DeviceBySerial(const QString& serial) const;
    // Sends the bytes to the head with this serial number as output reports. Nothing happens
    // when no such head is listed or the bytes are empty; false when a report was refused
    // (the rest is not sent).
    bool SendText(const QString& serial, const QByteArray& bytes);

    // The set of attached devices changed: report every listed head disconnected, check
    // them all back in, then enumerate again.
    void DeviceChange();

private:
    void Enumerate();
    void CheckOut(const hid::DeviceInfo& info);

    std::unique_ptr<hid::Backend> FBackend;
    // The controller's side: the devices checked out, owned here and referred to by the list.
    std::vector<std::unique_ptr<THIDDevice>> FCheckedOut;
    // Receives the reports and read failures the reading threads post to the main thread.
    std::unique_ptr<QObject> FContext;
    std::unique_ptr<hid::UdevMonitor> FHotplug;
    bool FRebuilding = false;
    bool FChangedAgain = false;
};

// The program's one list of USB heads over hidapi, created on first use (after the
// application object exists) and freed with the application object.
THIDDevices& HIDDevices();

namespace hid {
// The output reports that carry `bytes`: chunks of at most 64 bytes, each after report
// identifier 0 and padded with zeros to 65 bytes.
QList<QByteArray> OutputReports(QByteArrayView bytes);
}  // namespace hid
