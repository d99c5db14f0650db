/*
 * Turns a port number into a device path: a registry pin for that number wins, otherwise the
 * number indexes a candidate list captured once when the map is built. The default candidates come
 * from AvailablePorts, sorted with NaturalLess, so a device attached after construction is not
 * seen by that map.
 */
#include "link/SerialPortMap.h"

#include <algorithm>

#include <QSerialPortInfo>

#include "foundation/Registry.h"

namespace transport {

namespace {

// Beside the registry values of the connection ("host", "port", "connection").
const QString SettingsKeyPath = QStringLiteral("Software\\Quarvex\\Sorell\\SerialPorts");

QString ValueName(int portNumber) {
    return QStringLiteral("COM%1").arg(portNumber);
}

}  // namespace

bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype iEnd = i, jEnd = j;
            while (iEnd < a.size() && a[iEnd].isDigit())
                ++iEnd;
            while (jEnd < b.size() && b[jEnd].isDigit())
                ++jEnd;
            // Compare the digit runs by value without converting: leading zeros first skipped,
            // then the longer run is the larger number.
            while (i < iEnd - 1 && a[i] == u'0')
                ++i;
            while (j < jEnd - 1 && b[j] == u'0')
                ++j;
            // Trimmed runs of different length decide at once: "2" against "10" gives lengths 1
            // and 2, so "ttyS2" sorts first.
            if (iEnd - i != jEnd - j)
                return iEnd - i < jEnd - j;
            // Runs of equal length compare as text, which matches numeric order for digits: "12"
            // before "19".
            const int order = QStringView(a).mid(i, iEnd - i).compare(QStringView(b).mid(j, jEnd - j));
            if (order != 0)
                return order < 0;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name ran out: fewer characters left means smaller, so "ttyS02" and "ttyS2" (both 0 left)
    // are neither less than the other.
    return a.size() - i < b.size() - j;
}

QStringList SerialPortMap::AvailablePorts() {
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // Ordered by the short port name, but the list returned holds system locations.
    std::sort(ports.begin(), ports.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return NaturalLess(a.portName(), b.portName());
    });
    QStringList paths;
    for (const QSerialPortInfo& port : ports)
        paths << port.systemLocation();
    return paths;
}

SerialPortMap::SerialPortMap()
    : SerialPortMap(AvailablePorts()) {}

SerialPortMap::SerialPortMap(QStringList candidates)
    : FCandidates(std::move(candidates)) {}

QString SerialPortMap::DevicePath(int portNumber) const {
    const QString pinned = RegistryReadString(rrCurrentUser, SettingsKeyPath, ValueName(portNumber));
    if (!pinned.isEmpty())
        return pinned;
    // Port 2 maps to index 0 and port 8 to index 6; port 1, or an index past the list's end, gives
    // an empty path.
    const qsizetype index = qsizetype(portNumber) - FirstCandidatePort;
    if (portNumber < FirstCandidatePort || index >= FCandidates.size())
        return {};
    return FCandidates[index];
}

void SerialPortMap::SetDevicePath(int portNumber, const QString& path) {
    // An empty value reads as no pin.
    RegistryWriteString(rrCurrentUser, SettingsKeyPath, ValueName(portNumber), path);
}

}  // namespace transport
