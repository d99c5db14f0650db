// The engine's instrument configuration record. The program uses the serial number (from the
// head's ID reply and the main window), the connection type (2 selects the virtual
// instrument), the port and host the main window sets, and the last accepted DAC alignment;
// the other fields keep their initial values.
#pragma once

#include <QString>

struct TInstrumentConfig {
    QString Name;
    QString Serial;
    QString COM_Port;
    QString BaudRate;
    QString dacAlignment;
    int IP_Port = 0;
    QString InstrumentHost;
    double NoiseMass = 0;
    int NoiseType = 0;
    int ClientTimeout = 0;
    int EmissionTimeout = 0;
    int NoiseReadings = 0;
    int InstrumentPort = 0;
    int ConnectionType = 0;
    bool CheckNoiseFloors = false;
    bool Interlock = false;
    bool DetailedLog = false;
    bool TemperatureCompensation = false;
    int Version = 0;
    int DefaultRetries = 0;
};
