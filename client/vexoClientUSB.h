// Receives what the USB heads send and when they go away, and hands it to the program's
// instrument when it comes from the instrument's own head.
#pragma once

#include <QByteArray>
#include <QString>

class THIDDevice;
class THIDDevices;
class TInstrument;

class TVexoUSBEventHandler {
public:
    // Only the piece up to and including the first ETX counts; it is ignored unless the
    // device's serial number is the instrument's and the instrument is connecting or connected.
    void OnData(THIDDevice* device, const QByteArray& bytes);
    void OnDisconnected(THIDDevice* device);

    // The same for a device known by its serial number.
    void OnData(const QString& DeviceSerial, const QByteArray& bytes);
    void OnDisconnected(const QString& DeviceSerial);
};

// The program's handler; installed as the data and disconnect handler of the USB device list.
TVexoUSBEventHandler& VexoUSBEventHandler();
void InstallVexoUSBEventHandler(THIDDevices& Devices);
