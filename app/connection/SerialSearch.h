// The serial devices of this machine as the connection search sees them: the ports it walks
// ("COM port 2" to "COM port 8") with their device paths, whether a device can be opened,
// and the pin that makes the engine open the same device for the same number.
#pragma once

#include <QString>
#include <QStringList>

// The port numbers the search walks.
inline constexpr int FirstSearchPort = 2;
inline constexpr int LastSearchPort = 8;

// The serial devices present: what the platform lists and the /dev/ttyUSB*, /dev/ttyACM* and
// /dev/ttyS* nodes it lists or that belong to a USB adapter, in natural name order.
QStringList DetectedSerialDevices();

enum TSerialProbe {
    spAvailable,     // it opens
    spNoPermission,  // it exists, but this user may not open it
    spUnavailable    // missing, in use or not a serial device
};

// Opens the device without making it the controlling terminal and closes it again.
TSerialProbe ProbeSerialDevice(const QString& Path);

// The warning for a device this user may not open, with the fix.
QString NoPermissionText(const QString& Path);

// Pins a port number to a device path in the link's serial port map unless the map already
// gives that path; Restore puts the previous pin back. Keep leaves the pin in place, so a
// reconnection of the engine finds the same device again.
class TSerialPortPin {
public:
    TSerialPortPin(int PortNumber, const QString& Path);
    ~TSerialPortPin() { Restore(); }
    TSerialPortPin(const TSerialPortPin&) = delete;
    TSerialPortPin& operator=(const TSerialPortPin&) = delete;

    void Keep() { FPinned = false; }
    void Restore();

private:
    int FPortNumber;
    QString FPrevious;
    bool FPinned = false;
};
