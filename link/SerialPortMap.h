// Serial port numbers as the system knows them ("COM port 2") mapped to Linux device paths.
// A number is taken from the registry value "COM<n>" of "Software\Quarvex\Sorell\SerialPorts"
// when set; otherwise the serial ports the platform lists, in natural name order, are numbered
// from FirstCandidatePort on.
#pragma once

#include <QString>
#include <QStringList>

namespace transport {

class SerialPortMap {
public:
    // The connection search tries ports 2 to 8: on the PCs the system was written for, port 1
    // was the machine's own port and never a head. Numbering the candidates from 2 lets that
    // search reach the first seven serial ports found here.
    static constexpr int FirstCandidatePort = 2;

    // The device paths of the serial ports the platform lists, in natural name order
    // (ttyS2 before ttyS10).
    static QStringList AvailablePorts();

    SerialPortMap();  // candidates from AvailablePorts()
    explicit SerialPortMap(QStringList candidates);

    // The device path of port `portNumber`, or empty when the number maps to nothing.
    QString DevicePath(int portNumber) const;

    // Pins a port number to a device path in the user's settings (an empty path removes the pin).
    static void SetDevicePath(int portNumber, const QString& path);

private:
    QStringList FCandidates;
};

// Natural order of device names: digit runs compare by value ("ttyS2" < "ttyS10").
bool NaturalLess(const QString& a, const QString& b);

}  // namespace transport
