// The instrument's values: what the settings document and the head's replies say about the one
// instrument the program works with. TInstrument (the hub) owns one and reads it out under the
// documented names; the reply rules, the receiver and the caches change it through the
// operations here, and so does code outside the client (the connection flow, the command line,
// the program's instrument class).
#pragma once

#include <array>
#include <memory>

#include <QList>
#include <QString>

#include "client/MassRecords.h"
#include "client/VEXOSettings.h"
#include "client/kzVexoUnits.h"
#include "foundation/DateTime.h"

class TxmlNode;

enum TPrimaryClient { pcUnknown, pcYes, pcNo };

class TInstrumentValues {
public:
    TInstrumentValues();
    ~TInstrumentValues();
    TInstrumentValues(const TInstrumentValues&) = delete;
    TInstrumentValues& operator=(const TInstrumentValues&) = delete;

    // ---- Operations that change several values at once ----
    // Name, serial number, address, port, highest mass, streams and the fitted filaments from
    // the "Instrument" element of the settings document. Filaments already known stay.
    void Load(TxmlNode* node);
    // Where a TCP adapter is reached.
    void SetTarget(const QString& Address, int Port);
    // The software version reply: the whole of it, its first line, the instrument's own
    // version text and the protocol version after its colon (0 when there is none).
    void ReadSoftwareVersion(const QString& Reply);
    // The noise floor reply's three numbers; the overflow is kept just below the true one.
    void SetFloors(double Floor, double Overflow, double Range);
    void SetRFTemperature(double Value, bool Locked);
    // The address and last command of the client that holds the instrument, from the lines
    // after the first of a "#" refusal.
    void ReadPrimaryClientDetails(const QString& Text);
    // The turbo, gain and decimation a command set; TGDIsSet follows.
    void SetCurrentTGD(const client::TTurboGainDecimation& Value);
    // The lens current limit and electron energy the emission is switched on with.
    void SetEmissionLens(double CurrentLimit, double ElectronEnergy);
    // Before the emission is switched on: a current limit of 0 becomes the given default and
    // filament 0 becomes filament 1.
    void DefaultEmissionSettings(double DefaultCurrentLimit);
    // A non-empty text also becomes LastError.
    void SetCurrentError(const QString& Value);
    // Also sets LastResponse.
    void SetLastReceivedResponse(const QString& Value);

    // ---- The settings objects, the instrument's own copies ----
    TAmpSettings* AmpSettings() const { return FAmpSettings.get(); }
    TInletSettings* InletSettings() const { return FInletSettings.get(); }
    TLensSettings* LensSettings() const { return FLensSettings.get(); }
    TRFSettings* RFSettings() const { return FRFSettings.get(); }
    TGainList* GainList() const { return FGainList.get(); }

    // ---- Identity: what the settings document and the identity and version replies say ----
    // The instrument's name, from the settings document.
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    // From the settings document or the first identity reply.
    const QString& Serial_Number() const { return FSerial_Number; }
    void SetSerial_Number(const QString& Value) { FSerial_Number = Value; }
    // The head's protocol version, from the software version reply.
    int ProtocolVersion() const { return FProtocolVersion; }
    void SetProtocolVersion(int Value) { FProtocolVersion = Value; }
    int TypeID() const { return FTypeID; }
    int MaxMass() const { return FMaxMass; }
    // The number of inlet streams.
    int Streams() const { return FStreams; }
    // The filaments fitted, 1 and/or 2.
    const QList<int>& Filaments() const { return FFilaments; }
    void SetFilaments(const QList<int>& Value) { FFilaments = Value; }
    // The whole software version reply.
    const QString& Version() const { return FVersion; }
    // The instrument's own version text, the second part of that reply.
    const QString& SW_Version() const { return FSW_Version; }
    // The first line of that reply.
    const QString& VexoServerVersion() const { return FVexoServerVersion; }
    const std::array<double, 8>& PressureMultipliers() const { return FPressureMultipliers; }
    const std::array<double, 8>& PressureOffsets() const { return FPressureOffsets; }
    // The identity changed; also when the serial number is first learnt.
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    // ---- Target: where the instrument is reached and how it speaks ----
    // The host of the TCP adapter.
    const QString& Address() const { return FAddress; }
    int Port() const { return FPort; }
    bool USB() const { return FUSB; }
    void SetUSB(bool Value) { FUSB = Value; }
    // The head speaks the binary value protocol (a USB head).
    bool BinaryProtocol() const { return FBinaryProtocol; }
    void SetBinaryProtocol(bool Value) { FBinaryProtocol = Value; }

    // ---- Live status: what the head's replies say now ----
    // The filament in use, 1 or 2.
    int Filament() const { return FFilament; }
    void SetFilament(int Value) { FFilament = Value; }
    // In °C.
    double Temperature() const { return FTemperature; }
    void SetTemperature(double Value) { FTemperature = Value; }
    // In °C.
    double RFTemperature() const { return FRFTemperature; }
    bool RFTemperatureLocked() const { return FRFTemperatureLocked; }
    void SetRFTemperatureLocked(bool Value) { FRFTemperatureLocked = Value; }
    // As last read or switched.
    bool EmissionIsOn() const { return FEmissionIsOn; }
    void SetEmissionIsOn(bool Value) { FEmissionIsOn = Value; }
    // From the filament monitor; -1 while unknown, after an emission switch.
    double EmissionCurrent() const { return FEmissionCurrent; }
    void SetEmissionCurrent(double Value) { FEmissionCurrent = Value; }
    double CurrentMass() const { return FCurrentMass; }
    void SetCurrentMass(double Value) { FCurrentMass = Value; }
    // The last electrometer or scan reading; -1 after a failed reading.
    double LastReading() const { return FLastReading; }
    void SetLastReading(double Value) { FLastReading = Value; }
    double TotalPressure() const { return FTotalPressure; }
    // The last identity or temperature read succeeded.
    bool HardwareConnected() const { return FHardwareConnected; }
    void SetHardwareConnected(bool Value) { FHardwareConnected = Value; }
    // A filament monitor read succeeded since the last connect.
    bool InstrumentStatusOK() const { return FInstrumentStatusOK; }
    void SetInstrumentStatusOK(bool Value) { FInstrumentStatusOK = Value; }
    // The software version reply was read since the link came up.
    bool StatusRetrieved() const { return FStatusRetrieved; }
    void SetStatusRetrieved(bool Value) { FStatusRetrieved = Value; }
    // The ADC input last set successfully.
    int ADCInput() const { return FADCInput; }
    void SetADCInput(int Value) { FADCInput = Value; }
    // Turbo, gain and decimation last set.
    const client::TTurboGainDecimation& CurrentTGD() const { return FCurrentTGD; }
    bool TGDIsSet() const { return FTGDIsSet; }
    void SetTGDIsSet(bool Value) { FTGDIsSet = Value; }
    TVexoUnits CurrentUnits() const { return FCurrentUnits; }
    double OverflowValue() const { return FOverflowValue; }
    double NoiseFloorValue() const { return FNoiseFloorValue; }
    double NoiseRange() const { return FNoiseRange; }
    TPrimaryClient PrimaryClient() const { return FPrimaryClient; }
    void SetPrimaryClient(TPrimaryClient Value) { FPrimaryClient = Value; }
    // Who holds the instrument while this client is not primary.
    const QString& PrimaryClientIP() const { return FPrimaryClientIP; }
    const QString& PrimaryClientCommand() const { return FPrimaryClientCommand; }
    double MassOffsetFactor() const { return FMassOffsetFactor; }
    TDateTime SEMCalibrationTime() const { return FSEMCalibrationTime; }
    double LastSEMVoltage() const { return FLastSEMVoltage; }
    const QString& LastPressureAlignment() const { return FLastPressureAlignment; }
    const QString& LastGainAlignment() const { return FLastGainAlignment; }
    const QString& LastDCAlignment() const { return FLastDCAlignment; }
    int Stream() const { return FStream; }
    TDateTime LastAscanTime() const { return FLastAscanTime; }
    int LastAScanReadings() const { return FLastAScanReadings; }
    int AScanCurrentIndex() const { return FAScanCurrentIndex; }

    // ---- The outcome of the last reply and of the last connection ----
    // The last error text; kept when the current error clears.
    const QString& LastError() const { return FLastError; }
    // The reply being handled, as the reply rules read it.
    const QString& LastResponse() const { return FLastResponse; }
    void SetLastResponse(const QString& Value) { FLastResponse = Value; }
    const QString& CurrentError() const { return FCurrentError; }
    const QString& LastReceivedResponse() const { return FLastReceivedResponse; }
    const QString& LastConnectionExplanation() const { return FLastConnectionExplanation; }
    bool LastConnectionFailed() const { return FLastConnectionFailed; }
    void SetLastConnectionFailed(bool Value) { FLastConnectionFailed = Value; }
    bool ConnectionErrorDialog() const { return FConnectionErrorDialog; }

private:
    std::unique_ptr<TAmpSettings> FAmpSettings;
    std::unique_ptr<TInletSettings> FInletSettings;
    std::unique_ptr<TLensSettings> FLensSettings;
    std::unique_ptr<TRFSettings> FRFSettings;
    std::unique_ptr<TGainList> FGainList;
    // identity
    QString FName;
    QString FSerial_Number;
    int FProtocolVersion = 0;
    int FTypeID = 0;
    int FMaxMass = 500;
    int FStreams = 0;
    QList<int> FFilaments;
    QString FVersion;
    QString FSW_Version;
    QString FVexoServerVersion;
    std::array<double, 8> FPressureMultipliers{};
    std::array<double, 8> FPressureOffsets{};
    bool FModified = true;
    // target
    QString FAddress;
    int FPort = 0;
    bool FUSB = false;
    bool FBinaryProtocol = false;
    // status
    int FFilament = 1;
    double FTemperature = 0;
    double FRFTemperature = 0;
    bool FRFTemperatureLocked = false;
    bool FEmissionIsOn = false;
    double FEmissionCurrent = 0;
    double FCurrentMass = 0;
    double FLastReading = 0;
    double FTotalPressure = 0;
    bool FHardwareConnected = true;
    bool FInstrumentStatusOK = false;
    bool FStatusRetrieved = false;
    int FADCInput = 0;
    client::TTurboGainDecimation FCurrentTGD{};
    bool FTGDIsSet = false;
    TVexoUnits FCurrentUnits = iuUnknown;
    double FOverflowValue = 0;
    double FNoiseFloorValue = 0;
    double FNoiseRange = 0;
    TPrimaryClient FPrimaryClient = pcUnknown;
    QString FPrimaryClientIP;
    QString FPrimaryClientCommand;
    double FMassOffsetFactor = 0;
    TDateTime FSEMCalibrationTime = 0;
    double FLastSEMVoltage = 0;
    QString FLastPressureAlignment;
    QString FLastGainAlignment;
    QString FLastDCAlignment;
    int FStream = 0;
    TDateTime FLastAscanTime = 0;
    int FLastAScanReadings = 0;
    int FAScanCurrentIndex = 0;
    // texts
    QString FLastError;
    QString FLastResponse;
    QString FCurrentError;
    QString FLastReceivedResponse;
    QString FLastConnectionExplanation;
    bool FLastConnectionFailed = false;
    bool FConnectionErrorDialog = true;
};
