#include "client/vexoClientUSB.h"

#include "client/vexoClientInstrument.h"
#include "link/kzHID.h"

namespace {

bool IsInstrumentHead(const TInstrument* instrument, const QString& serial) {
    return instrument != nullptr && serial == instrument->Serial_Number() &&
           (instrument->Connecting() || instrument->Connected());
}

}  // namespace

void TVexoUSBEventHandler::OnData(THIDDevice* device, const QByteArray& bytes) {
    if (device != nullptr)
        OnData(device->SerialNumber(), bytes);
}

void TVexoUSBEventHandler::OnDisconnected(THIDDevice* device) {
    if (device != nullptr)
        OnDisconnected(device->SerialNumber());
}

void TVexoUSBEventHandler::OnData(const QString& DeviceSerial, const QByteArray& bytes) {
    TInstrument* instrument = VexoInstrument();
    if (!IsInstrumentHead(instrument, DeviceSerial))
        return;
    // A report is padded to its full length; the message ends at its ETX.
    const qsizetype etx = bytes.indexOf('\x03');
    try {
        instrument->DataReceived(etx < 0 ? bytes : bytes.left(etx + 1));
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
        // The instrument has logged the damaged message and failed the command waiting for it;
        // the report came through the event loop, which no error may cross.
    }
}

void TVexoUSBEventHandler::OnDisconnected(const QString& DeviceSerial) {
    TInstrument* instrument = VexoInstrument();
    if (IsInstrumentHead(instrument, DeviceSerial))
        instrument->ConnectionLost();
}

TVexoUSBEventHandler& VexoUSBEventHandler() {
    static TVexoUSBEventHandler handler;
    return handler;
}

void InstallVexoUSBEventHandler(THIDDevices& Devices) {
    Devices.OnData = [](THIDDevice* device, const QByteArray& bytes) {
        VexoUSBEventHandler().OnData(device, bytes);
    };
    Devices.OnDisconnected = [](THIDDevice* device) { VexoUSBEventHandler().OnDisconnected(device); };
}
