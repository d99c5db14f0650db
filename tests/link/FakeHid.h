// A scripted machine for the USB head list: which HID devices are attached, the input reports
// each head has waiting, the output reports written to it, and, when a test gives it one, a
// head that answers what it is written. The list owns the backend; the test keeps the machine.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QThread>

#include "link/HidBackend.h"
#include "link/kzHID.h"

namespace hidtest {

// Shared between the test and the backend the list owns. Reads run on the reading threads,
// hence the lock.
struct FakeMachine {
    std::mutex Lock;  // guards everything below
    std::vector<hid::DeviceInfo> Attached;
    QSet<QString> Unopenable;
    std::map<QString, std::deque<QByteArray>> Pending;  // input reports waiting, by path
    QSet<QString> Failing;                              // paths whose reads fail (unplugged)
    std::map<QString, std::vector<QByteArray>> Written;
    std::vector<QString> Log;  // "open <path>", "close <path>"
    bool ReadOnMainThread = false;
    // When set, called with each output report written (under the lock, on the writing
    // thread); the input reports it returns wait to be read from the same device.
    std::function<std::vector<QByteArray>(const QString& path, const QByteArray& report)> Answer;

    void Record(const QString& line) {
        const std::lock_guard lock(Lock);
        Log.push_back(line);
    }
};

class FakeHandle : public hid::DeviceHandle {
public:
    FakeHandle(std::shared_ptr<FakeMachine> machine, QString path)
        : FMachine(std::move(machine))
        , FPath(std::move(path)) {}
    ~FakeHandle() override { FMachine->Record(QStringLiteral("close ") + FPath); }

    int Read(unsigned char* buffer, std::size_t size, int) override {
        const std::lock_guard lock(FMachine->Lock);
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            FMachine->ReadOnMainThread = true;
        if (FMachine->Failing.contains(FPath))
            return -1;
        auto& queue = FMachine->Pending[FPath];
        if (queue.empty())
            return 0;
        const QByteArray report = queue.front();
        queue.pop_front();
        const std::size_t length = std::min(size, std::size_t(report.size()));
        std::copy_n(report.constData(), length, buffer);
        return int(length);
    }
    int Write(const QByteArray& report) override {
        const std::lock_guard lock(FMachine->Lock);
        FMachine->Written[FPath].push_back(report);
        if (FMachine->Answer) {
            for (const QByteArray& answer : FMachine->Answer(FPath, report))
                FMachine->Pending[FPath].push_back(answer);
        }
        return int(report.size());
    }

private:
    std::shared_ptr<FakeMachine> FMachine;
    QString FPath;
};

class FakeBackend : public hid::Backend {
public:
    explicit FakeBackend(std::shared_ptr<FakeMachine> machine)
        : FMachine(std::move(machine)) {}

    std::vector<hid::DeviceInfo> Enumerate() override {
        const std::lock_guard lock(FMachine->Lock);
        return FMachine->Attached;
    }
    std::unique_ptr<hid::DeviceHandle> Open(const QString& path, QString& error) override {
        {
            const std::lock_guard lock(FMachine->Lock);
            if (FMachine->Unopenable.contains(path)) {
                error = QStringLiteral("Permission denied");
                return nullptr;
            }
        }
        FMachine->Record(QStringLiteral("open ") + path);
        return std::make_unique<FakeHandle>(FMachine, path);
    }

private:
    std::shared_ptr<FakeMachine> FMachine;
};

inline hid::DeviceInfo Head(const QString& path, const QString& name, const QString& serial) {
    return {path, THIDDevices::HeadVendorID, THIDDevices::HeadProductID, name, serial};
}

}  // namespace hidtest
