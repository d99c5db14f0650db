#include "link/SerialPortMap.h"

#include <algorithm>

#include <QSerialPortInfo>
#include <QSettings>

namespace transport {

namespace {

// Beside the registry values of the connection ("host", "port", "connection").
const QString SettingsGroup = QStringLiteral("Software/Quarvex/Sorell/SerialPorts");

QString SettingsKey(int portNumber) {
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
            if (iEnd - i != jEnd - j)
                return iEnd - i < jEnd - j;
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
    return a.size() - i < b.size() - j;
}

QStringList SerialPortMap::AvailablePorts() {
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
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
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    const QString pinned = settings.value(SettingsKey(portNumber)).toString();
    if (!pinned.isEmpty())
        return pinned;
    const qsizetype index = qsizetype(portNumber) - FirstCandidatePort;
    if (portNumber < FirstCandidatePort || index >= FCandidates.size())
        return {};
    return FCandidates[index];
}

void SerialPortMap::SetDevicePath(int portNumber, const QString& path) {
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    if (path.isEmpty())
        settings.remove(SettingsKey(portNumber));
    else
        settings.setValue(SettingsKey(portNumber), path);
}

}  // namespace transport
