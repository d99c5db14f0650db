// The USB head list over a scripted HID backend: which devices are taken, how text is cut
// into output reports, the rebuild on a device change, and reports reaching the main thread.
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "link/kzHID.h"
#include "tests/link/FakeHid.h"
#include "tests/support/EventLoop.h"

using hid::DeviceInfo;
using testsupport::WaitUntil;

namespace {

using hidtest::FakeBackend;
using hidtest::FakeMachine;
using hidtest::Head;

// Each test shares one FakeMachine between the fixture and the backend that Attach hands to the
// list, so scripting and inspection act on the same state.
class HIDDevicesTest : public ::testing::Test {
protected:
    // Attached is set before the list exists, because the list enumerates while it is being built;
    // the tests read Count right after Attach. No backend or reading thread exists yet, so the
    // lock is not taken.
    std::unique_ptr<THIDDevices> Attach(std::vector<DeviceInfo> devices) {
        Machine->Attached = std::move(devices);
        return std::make_unique<THIDDevices>(std::make_unique<FakeBackend>(Machine), false);
    }
    // The copy is taken under the lock because Write appends to Written on the writing thread.
    std::vector<QByteArray> WrittenTo(const QString& path) {
        const std::lock_guard lock(Machine->Lock);
        return Machine->Written[path];
    }
    // Queues an input report as if the head had sent it; a reading thread picks it up through
    // FakeHandle::Read.
    void HeadSends(const QString& path, const QByteArray& report) {
        const std::lock_guard lock(Machine->Lock);
        Machine->Pending[path].push_back(report);
    }

    std::shared_ptr<FakeMachine> Machine = std::make_shared<FakeMachine>();
};

// Covered in turn: a head with no product name, a wrong vendor ID, a wrong product ID, a path
// listed twice and a head whose Open fails. Of the seven, only hidraw0 and hidraw4 are listed, in
// enumeration order.
TEST_F(HIDDevicesTest, OnlyNamedHeadsOfTheRightVendorAndProductAreListed) {
    const struct {
        DeviceInfo Device;
        bool Listed;
    } cases[] = {
        {Head(QStringLiteral("/dev/hidraw0"), QStringLiteral("Vexo Head"), QStringLiteral("VX1001")), true},
        {Head(QStringLiteral("/dev/hidraw1"), QString(), QStringLiteral("VX1002")), false},
        {{QStringLiteral("/dev/hidraw2"), 0x04D9, THIDDevices::HeadProductID, QStringLiteral("Keyboard"), {}},
         false},
        {{QStringLiteral("/dev/hidraw3"), THIDDevices::HeadVendorID, 0xF499, QStringLiteral("Other"), {}},
         false},
        {Head(QStringLiteral("/dev/hidraw4"), QStringLiteral("Vexo Head"), QStringLiteral("VX1003")), true},
        // the same node listed again for a second usage
        {Head(QStringLiteral("/dev/hidraw4"), QStringLiteral("Vexo Head"), QStringLiteral("VX1003")), false},
        // a head that cannot be opened is left out; the others are not affected
        {Head(QStringLiteral("/dev/hidraw5"), QStringLiteral("Vexo Head"), QStringLiteral("VX1004")), false},
    };
    // Makes FakeBackend::Open return null with an error for this path only.
    Machine->Unopenable.insert(QStringLiteral("/dev/hidraw5"));
    std::vector<DeviceInfo> attached;
    QStringList expected;
    for (const auto& c : cases) {
        attached.push_back(c.Device);
        if (c.Listed)
            expected << c.Device.Path;
    }
    const auto heads = Attach(attached);
    QStringList listed;
    for (int i = 0; i < heads->Count(); ++i)
        listed << heads->GetItems(i)->DevicePath();
    EXPECT_EQ(listed, expected);

    // Both listed heads share a name, so DeviceByName returns the first one in list order. VX1002
    // was never listed because it had no name, so DeviceBySerial finds nothing.
    EXPECT_EQ(heads->DeviceByName(QStringLiteral("Vexo Head")), heads->GetItems(0));
    EXPECT_EQ(heads->DeviceBySerial(QStringLiteral("VX1003")), heads->GetItems(1));
    EXPECT_EQ(heads->DeviceBySerial(QStringLiteral("VX1002")), nullptr);
    EXPECT_EQ(heads->DeviceByName(QStringLiteral("Keyboard")), nullptr);
}

// Each report is OutputReportLength bytes: report ID 0, then up to 64 text bytes, then zeros. For
// example, 150 bytes go as 64, 64 and 22, and an empty text writes no report but still returns
// true.
TEST_F(HIDDevicesTest, TextIsCutIntoZeroPaddedReportsAfterReportIdZero) {
    const QString path = QStringLiteral("/dev/hidraw0");
    const auto heads = Attach({Head(path, QStringLiteral("Vexo Head"), QStringLiteral("VX1001"))});
    const struct {
        int Size;
        std::vector<int> Chunks;
    } cases[] = {{150, {64, 64, 22}}, {64, {64}}, {65, {64, 1}}, {1, {1}}, {0, {}}};
    // offset moves the byte pattern on between cases so that reports from different sizes cannot
    // match by accident.
    int offset = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        QByteArray text(c.Size, Qt::Uninitialized);
        for (int i = 0; i < c.Size; ++i)
            text[i] = char(1 + (offset + i) % 250);  // never zero, so padding is visible
        offset += c.Size;
        // Cleared between cases so that WrittenTo returns only this case's reports.
        Machine->Written.clear();
        EXPECT_TRUE(heads->SendText(QStringLiteral("VX1001"), text));
        const std::vector<QByteArray> reports = WrittenTo(path);
        ASSERT_EQ(reports.size(), c.Chunks.size());
        int from = 0;
        for (size_t r = 0; r < reports.size(); ++r) {
            QByteArray expected(1, '\0');
            expected += text.mid(from, c.Chunks[r]);
            expected += QByteArray(THIDDevices::OutputReportLength - 1 - c.Chunks[r], '\0');
            EXPECT_EQ(reports[r], expected) << "report " << r;
            from += c.Chunks[r];
        }
    }
    Machine->Written.clear();
    // An unknown serial is not an error: SendText returns true and writes nothing.
    EXPECT_TRUE(heads->SendText(QStringLiteral("VX9999"), QByteArray("READ")));
    EXPECT_TRUE(Machine->Written.empty());
}

// The expected log pins the order. Every listed head is reported while the list still holds two
// and both handles are open. Then all handles close, and only then are A, B and C reopened in
// enumeration order, even though A and B never left.
TEST_F(HIDDevicesTest, DeviceChangeReportsEveryHeadDisconnectedBeforeTheListIsRebuilt) {
    const QString a = QStringLiteral("/dev/hidraw0"), b = QStringLiteral("/dev/hidraw1"),
                  c = QStringLiteral("/dev/hidraw2");
    const auto heads = Attach({Head(a, QStringLiteral("Vexo Head"), QStringLiteral("A")),
                               Head(b, QStringLiteral("Vexo Head"), QStringLiteral("B"))});
    // Record writes into the same Log as open and close, so the handler's lines interleave with
    // them in one sequence.
    heads->OnDisconnected = [&](THIDDevice* device) {
        // Still listed and still open while it is being reported.
        Machine->Record(
            QStringLiteral("disconnected %1 of %2").arg(device->SerialNumber()).arg(heads->Count()));
    };
    // Drops the open lines from construction so that only the rebuild is compared.
    Machine->Log.clear();
    {
        const std::lock_guard lock(Machine->Lock);
        // Another device was unplugged; both heads stay attached and a new one arrived.
        Machine->Attached.push_back(Head(c, QStringLiteral("Vexo Head"), QStringLiteral("C")));
    }
    heads->DeviceChange();
    const std::vector<QString> expected = {
        QStringLiteral("disconnected A of 2"), QStringLiteral("disconnected B of 2"),
        QStringLiteral("close ") + a,          QStringLiteral("close ") + b,
        QStringLiteral("open ") + a,           QStringLiteral("open ") + b,
        QStringLiteral("open ") + c,
    };
    EXPECT_EQ(Machine->Log, expected);
    ASSERT_EQ(heads->Count(), 3);
    EXPECT_EQ(heads->GetItems(2)->SerialNumber(), QStringLiteral("C"));
}

// The nested DeviceChange must not rebuild in the middle of the outer one. It runs afterwards and
// reports the rebuilt head a second time, so there are two reports and one head at the end.
TEST_F(HIDDevicesTest, AChangeDuringADisconnectHandlerRunsAfterIt) {
    const auto heads =
        Attach({Head(QStringLiteral("/dev/hidraw0"), QStringLiteral("Vexo Head"), QStringLiteral("A"))});
    int reports = 0;
    heads->OnDisconnected = [&](THIDDevice*) {
        if (++reports == 1)
            heads->DeviceChange();  // as if the handler's dialog let a udev event through
    };
    heads->DeviceChange();
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(heads->Count(), 1);
}

TEST_F(HIDDevicesTest, ReportsReadOnTheDeviceThreadArriveOnTheMainThreadInOrder) {
    const QString path = QStringLiteral("/dev/hidraw0");
    const auto heads = Attach({Head(path, QStringLiteral("Vexo Head"), QStringLiteral("VX1001"))});
    std::vector<QByteArray> received;
    bool offMainThread = false;
    heads->OnData = [&](THIDDevice* device, const QByteArray& bytes) {
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        EXPECT_EQ(device, heads->GetItems(0));
        received.push_back(bytes);
    };
    // Two 64-byte reports with different first bytes, so delivery order can be checked.
    const QByteArray first = QByteArray("\x02\x01\x05", 3) + QByteArray(61, '\0');
    const QByteArray second = QByteArray("\x03", 1) + QByteArray(63, '\0');
    HeadSends(path, first);
    HeadSends(path, second);
    // OnData runs only on the main thread, so the wait must give queued deliveries the chance to
    // arrive before the received list is checked.
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<QByteArray>{first, second}));
    EXPECT_FALSE(offMainThread);
    // Reads must stay on the device thread; FakeHandle::Read sets this flag if one ever runs on
    // the main thread.
    EXPECT_FALSE(Machine->ReadOnMainThread);
}

// Read returning -1 makes the list rebuild by itself with no DeviceChange call. Attached is
// emptied first so the rebuild finds nothing, and the head is reported exactly once.
TEST_F(HIDDevicesTest, AFailingReadRebuildsTheListWithoutTheHead) {
    const QString path = QStringLiteral("/dev/hidraw0");
    const auto heads = Attach({Head(path, QStringLiteral("Vexo Head"), QStringLiteral("VX1001"))});
    std::vector<QString> disconnected;
    heads->OnDisconnected = [&](THIDDevice* device) { disconnected.push_back(device->SerialNumber()); };
    {
        const std::lock_guard lock(Machine->Lock);
        Machine->Attached.clear();
        Machine->Failing.insert(path);
    }
    ASSERT_TRUE(WaitUntil([&] { return heads->Count() == 0; }));
    EXPECT_EQ(disconnected, std::vector<QString>{QStringLiteral("VX1001")});
}

// The report leaves Pending for a reading thread, but its delivery has not run when DeviceChange
// removes the head. The list must discard it instead of calling OnData for a head it no longer
// holds.
TEST_F(HIDDevicesTest, ReportsOfAHeadCheckedInAreNeverDelivered) {
    const QString path = QStringLiteral("/dev/hidraw0");
    const auto heads = Attach({Head(path, QStringLiteral("Vexo Head"), QStringLiteral("VX1001"))});
    int delivered = 0;
    heads->OnData = [&](THIDDevice*, const QByteArray&) { ++delivered; };
    HeadSends(path, QByteArray(64, 'x'));
    // Wait until the reading thread has taken the report, without running the event loop, so
    // it is still queued for the main thread when the list is rebuilt.
    while (true) {
        const std::lock_guard lock(Machine->Lock);
        if (Machine->Pending[path].empty())
            break;
    }
    {
        const std::lock_guard lock(Machine->Lock);
        Machine->Attached.clear();
    }
    heads->DeviceChange();
    // Runs events for 20 ms so that a delivery still queued would have reached OnData before the
    // count is checked.
    testsupport::ProcessEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(heads->Count(), 0);
}

// The real backend, on a machine without heads: a device that is not there cannot be opened,
// and the reason names it.
TEST(HidapiBackend, OpeningAMissingDeviceFailsWithItsPath) {
    const auto backend = hid::CreateHidapiBackend();
    QString error;
    EXPECT_EQ(backend->Open(QStringLiteral("/dev/sorell-no-such-hidraw"), error), nullptr);
    // The error text must begin with the path followed by ": ".
    EXPECT_TRUE(error.startsWith(QStringLiteral("/dev/sorell-no-such-hidraw: "))) << error.toStdString();
}

// The program's list over hidapi and udev: one object however often it is asked for, freed
// with the application object, and whatever this machine has attached, only named heads in it.
TEST(HIDDevicesProgramList, IsCreatedOnceAndListsOnlyNamedHeads) {
    THIDDevices& list = HIDDevices();
    // HIDDevices returns the same object on every call.
    EXPECT_EQ(&HIDDevices(), &list);
    // The attached devices vary from machine to machine, so only properties every listed entry
    // must have are checked.
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.GetItems(i)->VendorID(), THIDDevices::HeadVendorID);
        EXPECT_EQ(list.GetItems(i)->ProductID(), THIDDevices::HeadProductID);
        EXPECT_FALSE(list.GetItems(i)->ProductName().isEmpty());
    }
}

}  // namespace
