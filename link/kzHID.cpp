#include "link/kzHID.h"

#include <chrono>

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QtDebug>

#include "link/UdevMonitor.h"

namespace hid {

QList<QByteArray> OutputReports(QByteArrayView bytes) {
    QList<QByteArray> reports;
    for (qsizetype from = 0; from < bytes.size(); from += THIDDevices::ReportDataSize) {
        QByteArray report(THIDDevices::OutputReportLength, '\0');
        const QByteArrayView chunk =
            bytes.sliced(from, qMin<qsizetype>(THIDDevices::ReportDataSize, bytes.size() - from));
        std::copy(chunk.begin(), chunk.end(), report.begin() + 1);
        reports.append(report);
    }
    return reports;
}

}  // namespace hid

namespace {

// The heads' firmware answers within milliseconds; the reading thread looks for a report and,
// finding none, sleeps this long before looking again.
constexpr auto ReadPollInterval = std::chrono::milliseconds(1);
// hidraw hands out at most one report per read; no report of a HID device is larger.
constexpr std::size_t MaxReportSize = 4096;

}  // namespace

THIDDevice::THIDDevice(hid::DeviceInfo info, std::unique_ptr<hid::DeviceHandle> handle)
    : FInfo(std::move(info))
    , FHandle(std::move(handle)) {}

THIDDevice::~THIDDevice() {
    if (FReader.joinable()) {
        FReader.request_stop();
        FReader.join();
    }
}

void THIDDevice::StartReading() {
    if (!FReader.joinable())
        FReader = std::jthread([this](std::stop_token stop) { ReadLoop(stop); });
}

bool THIDDevice::WriteReport(const QByteArray& report) {
    return FHandle->Write(report) == report.size();
}

void THIDDevice::ReadLoop(std::stop_token stop) {
    std::vector<unsigned char> buffer(MaxReportSize);
    while (!stop.stop_requested()) {
        const int length = FHandle->Read(buffer.data(), buffer.size(), 0);
        if (length > 0) {
            emit ReportReceived(QByteArray(reinterpret_cast<const char*>(buffer.data()), length));
            continue;
        }
        if (length < 0) {
            // The device is gone; the list is rebuilt on the main thread.
            emit ReadFailed();
            return;
        }
        std::this_thread::sleep_for(ReadPollInterval);
    }
}

THIDDevices::THIDDevices(std::unique_ptr<hid::Backend> backend, bool watchHotplug)
    : TAdvancedListOf<THIDDevice>(false)
    , FBackend(std::move(backend))
    , FContext(std::make_unique<QObject>()) {
    // The devices are freed by the controller side, never through this list, so the register
    // of live items could only collect addresses of devices long gone.
    SafeMode = false;
    SetItemDeleter(nullptr);
    if (watchHotplug) {
        FHotplug = std::make_unique<hid::UdevMonitor>();
        QObject::connect(FHotplug.get(), &hid::UdevMonitor::Changed, FHotplug.get(),
                         [this] { DeviceChange(); });
    }
    Enumerate();
}

THIDDevices::~THIDDevices() {
    FHotplug.reset();
    FContext.reset();
    Clear();
    FCheckedOut.clear();
}

THIDDevice* THIDDevices::DeviceByName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ProductName() == name)
            return Items(i);
    return nullptr;
}

THIDDevice* THIDDevices::DeviceBySerial(const QString& serial) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->SerialNumber() == serial)
            return Items(i);
    return nullptr;
}

bool THIDDevices::SendText(const QString& serial, const QByteArray& bytes) {
    THIDDevice* device = DeviceBySerial(serial);
    if (!device || bytes.isEmpty())
        return true;
    for (const QByteArray& report : hid::OutputReports(bytes))
        if (!device->WriteReport(report))
            return false;
    return true;
}

void THIDDevices::DeviceChange() {
    // A handler may run the event loop (a question to the user) and a second change can
    // arrive meanwhile; it is run after the current one instead of inside it.
    if (FRebuilding) {
        FChangedAgain = true;
        return;
    }
    struct Guard {
        bool& Flag;
        ~Guard() { Flag = false; }
    } guard{FRebuilding};
    FRebuilding = true;
    do {
        FChangedAgain = false;
        std::vector<THIDDevice*> listed;
        for (int i = 0; i < Count(); ++i)
            listed.push_back(Items(i));
        for (THIDDevice* device : listed)
            if (OnDisconnected)
                OnDisconnected(device);
        Clear();
        FCheckedOut.clear();
        Enumerate();
    } while (FChangedAgain);
}

void THIDDevices::Enumerate() {
    QSet<QString> seen;
    for (const hid::DeviceInfo& info : FBackend->Enumerate()) {
        if (info.VendorID != HeadVendorID || info.ProductID != HeadProductID || info.ProductName.isEmpty())
            continue;
        // One hidraw node can be listed once per usage; it is one device.
        if (seen.contains(info.Path))
            continue;
        seen.insert(info.Path);
        CheckOut(info);
    }
}

void THIDDevices::CheckOut(const hid::DeviceInfo& info) {
    QString error;
    std::unique_ptr<hid::DeviceHandle> handle = FBackend->Open(info.Path, error);
    if (!handle) {
        // The system ignores devices it cannot set up; saying why helps with permissions.
        qWarning().noquote() << "USB head" << info.ProductName << info.SerialNumber << "not opened:" << error;
        return;
    }
    auto device = std::make_unique<THIDDevice>(info, std::move(handle));
    THIDDevice* raw = device.get();
    // Queued to the main thread. The receiving context is the list's, not the device: a
    // handler may run the event loop, and a device change there frees the device while its
    // report is still being delivered. Reports still waiting when their device is checked in
    // find it gone and are dropped.
    QObject::connect(
        raw, &THIDDevice::ReportReceived, FContext.get(),
        [this, source = QPointer<THIDDevice>(raw)](const QByteArray& data) {
            if (source && Contains(source.get()) && OnData)
                OnData(source.get(), data);
        },
        Qt::QueuedConnection);
    QObject::connect(
        raw, &THIDDevice::ReadFailed, FContext.get(),
        [this, source = QPointer<THIDDevice>(raw)] {
            if (source && Contains(source.get()))
                DeviceChange();
        },
        Qt::QueuedConnection);
    FCheckedOut.push_back(std::move(device));
    Add(raw);
    raw->StartReading();
}

THIDDevices& HIDDevices() {
    static THIDDevices* list = nullptr;
    if (!list) {
        list = new THIDDevices(hid::CreateHidapiBackend());
        // The reading threads and the udev notifier must end while the event loop's objects
        // still exist, not during static destruction.
        qAddPostRoutine([] {
            delete list;
            list = nullptr;
        });
    }
    return *list;
}
