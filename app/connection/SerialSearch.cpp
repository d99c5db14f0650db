/*
 * Lists the serial device nodes of the machine, tries whether each one opens, and pins a search
 * port number to a device path in the link's serial port map. The pin first reads the registry
 * value stored under the port's COM name, so Restore or the destructor can write it back. Keep
 * clears the flag, so neither of them touches the map.
 */
#include "app/connection/SerialSearch.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "foundation/Registry.h"
#include "link/SerialPortMap.h"
#include "link/SerialTransport.h"

namespace {

// Where the link's serial port map keeps its pins.
const QString PinKeyPath = QStringLiteral("Software\\Quarvex\\Sorell\\SerialPorts");

// The registry value name of a port's pin: port 3 is stored as "COM3".
QString PinName(int PortNumber) {
    return QStringLiteral("COM%1").arg(PortNumber);
}

}  // namespace

QStringList DetectedSerialDevices() {
    QStringList devices;
    for (const QString& path : transport::SerialPortMap::AvailablePorts()) {
        // Only the file name is matched, so /dev/ttyUSB0 passes as "ttyUSB0"; listed ports with
        // other names are left out.
        const QString name = QDir(path).dirName();
        if (name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")) ||
            name.startsWith(QLatin1String("ttyS")))
            devices << path;
    }
    // USB adapters are listed by the platform only when it can see their driver; the nodes
    // themselves exist only while the adapter is plugged in.
    const QDir dev(QStringLiteral("/dev"));
    for (const QString& name :
         dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System | QDir::Files)) {
        const QString path = dev.filePath(name);
        // A node already taken from the platform's list is not added a second time.
        if (!devices.contains(path))
            devices << path;
    }
    std::sort(devices.begin(), devices.end(), transport::NaturalLess);
    return devices;
}

TSerialProbe ProbeSerialDevice(const QString& Path) {
    const QByteArray path = QFile::encodeName(Path);
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps open from
    // waiting on the modem lines, and O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return spAvailable;
    }
    // Nothing runs between the failed open and this test, so errno still holds its code. EACCES or
    // EPERM means the node exists but this user may not open it; any other error counts as
    // unavailable.
    return errno == EACCES || errno == EPERM ? spNoPermission : spUnavailable;
}

QString NoPermissionText(const QString& Path) {
    // One text for the windows and sorell-cli.
    return transport::SerialPermissionAdvice(Path);
}

TSerialPortPin::TSerialPortPin(int PortNumber, const QString& Path)
    : FPortNumber(PortNumber)
    , FPrevious(RegistryReadString(rrCurrentUser, PinKeyPath, PinName(PortNumber))) {
    // When the map already gives this path nothing is written and FPinned stays false, so Restore
    // and the destructor leave the map alone.
    if (transport::SerialPortMap().DevicePath(PortNumber) == Path)
        return;
    transport::SerialPortMap::SetDevicePath(PortNumber, Path);
    FPinned = true;
}

void TSerialPortPin::Restore() {
    if (!FPinned)
        return;
    // FPinned is cleared afterwards, so a second Restore, or the destructor after an explicit
    // Restore, writes nothing.
    transport::SerialPortMap::SetDevicePath(FPortNumber, FPrevious);
    FPinned = false;
}
