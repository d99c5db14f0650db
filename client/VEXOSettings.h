// The named sets of instrument settings an instrument comes with: amplifier, RF and
// calibration, lens, inlet and overall sets, read from the instrument's settings document.
// The client instrument keeps them in six lists (SettingsLists.h); the connector selects one
// of each by description and group and transfers its values before every scan.
#pragma once

#include <memory>

#include <QString>
#include <QtGlobal>

#include "alignment/DACAlignment.h"
#include "client/MassRecords.h"
#include "foundation/AdvLists.h"
#include "foundation/DateTime.h"
#include "foundation/kzTypes.h"
#include "foundation/xmlDocument.h"

class TVexoSettingsOwner;
class TInstrumentSettingsList;

namespace client {

// The client's record of the engine's data-rate triple, owned by amplifier settings and
// commands. The engine has a class of the same name with other defaults; they are separate
// classes, so this one lives in its own namespace.
struct TTurboGainDecimation {
    quint8 Turbo = 1;
    quint8 Gain = 2;  // the DSP gain
    // Turbo × 1000 + 3500, the rule an amplifier set applies for any gain below "100G".
    quint16 Decimation = 4500;

    void Assign(const TTurboGainDecimation& Source) { *this = Source; }
};

}  // namespace client

// The base of every settings kind.
class TInstrumentSettings {
public:
    TInstrumentSettings() = default;
    virtual ~TInstrumentSettings() = default;
    TInstrumentSettings(const TInstrumentSettings&) = delete;
    TInstrumentSettings& operator=(const TInstrumentSettings&) = delete;

    // The identifiers come from a settings database this program does not have: 0 for every
    // set read from a document, and used only for lookups among such sets.
    int SettingsID = 0;
    int InstrumentID = 0;
    TDateTime ImportTime = 0;
    TDateTime LastChange = 0;
    QString GroupName;
    QString Description;
    bool DBDeleted = false;
    // Set when the set is added to an instrument's list; not owned.
    TVexoSettingsOwner* Instrument = nullptr;

    // Reads "Group_Name" and "Description"; subclasses read their own elements after these.
    // Missing elements give 0, the empty text or false.
    virtual void Load(TxmlNode* Node);
    // Copies Description, InstrumentID, SettingsID and GroupName.
    virtual void Assign(const TInstrumentSettings& Source);
};

// Amplifier (electrometer) settings.
class TAmpSettings : public TInstrumentSettings {
public:
    TAmpSettings();

    TFilterType FilterType = ftNone;  // not in the document
    QString FilterParams;             // sent with ftAveraging
    QString DBFilterType;
    quint32 GainSettlingTime = 0;
    quint32 SampleRate = 0;
    quint32 MassSettlingTime = 0;
    quint32 BufferSize = 0;
    double MinMassChange = 0;
    bool AutoMassSettle = false;
    // 0: SEM off; 1: on at the RF set's SEMVoltage; any other value: on at SEMHighVoltage.
    quint16 SEM = 0;
    // The head's gain code: 8 "100M", 9 "1G", 10 "10G", 11 "100G".
    quint16 Gain = 0;
    client::TTurboGainDecimation TGD;

    // 11 → ag100G, 10 → ag10G, 9 → ag1G, anything else → ag100M.
    TAmpGain AmpGain() const { return GainCodeToAmpGain(Gain); }

    // Decimation := 8000 for the gain code 11 ("100G"), else Turbo × 1000 + 3500. Applied at
    // creation; whoever changes the gain or the turbo applies it again.
    void ApplyDecimationRule();

    void Load(TxmlNode* Node) override;
    // From another amplifier set also FilterType, FilterParams, Gain, SampleRate,
    // MassSettlingTime, MinMassChange, AutoMassSettle, GainSettlingTime, SEM and the TGD
    // values; never BufferSize.
    void Assign(const TInstrumentSettings& Source) override;
};

class TInletSettings : public TInstrumentSettings {
public:
    int Streams = 0;
    int Pumps = 0;
    int Delay = 0;

    void Load(TxmlNode* Node) override;
};

class TLensSettings : public TInstrumentSettings {
public:
    double FSourceVoltage = 0;
    double FocusVoltage = 0;
    double ElectronEnergy = 0;
    double EmissionCurrent = 0;
    double CurrentLimit = 0;

    double SourceVoltage() const { return FSourceVoltage; }
    void SetSourceVoltage(double Value) { FSourceVoltage = Value; }

    void Load(TxmlNode* Node) override;
};

// RF and calibration settings: mass scale, DC and RF calibration, SEM voltages and the
// alignment texts that travel to the engine as they are.
class TRFSettings : public TInstrumentSettings {
public:
    TRFSettings();
    ~TRFSettings() override;

    quint16 SEMVoltage = 0;      // SEM mode 1
    quint16 SEMHighVoltage = 0;  // any other SEM mode but 0
    double MassMultiplier = 0;
    double MassOffset = 0;
    double LowMassMultiplier = 0;
    double LowMassOffset = 0;
    double StoredLowMassChangeover = 0;
    double DCMultiplier = 0;
    double DCOffset = 0;
    double RFFrequency = 0;
    double PoleBias = 0;
    int DCIntercept = 0;
    TDateTime SEMCalibrationTime = 0;
    TxmlDocument xmlTotalPressure;  // root "TOTAL_PRESSURE_CONFIG"; no use in this program
    QString GainAlignment;          // sent as is
    QString DCAlignment;            // sent as is; not in the document
    QString Notes;
    QString QuadSerial;
    TDACAlignment DACAlignment;

    const QString& PressureAlignment() const { return FPressureAlignment; }
    // Stores the text, sent as is, and reads its two numbers: the multiplier up to the first
    // blank or tab, then the offset (1 and 0 for the empty text). Raises
    // "TransportStrToFloat failed for ..." when the multiplier is no number and the
    // conversion error when no offset follows it.
    void SetPressureAlignment(const QString& Text);
    double PressureOffset() const { return FPressureOffset; }
    double PressureMultiplier() const { return FPressureMultiplier; }

    // Both created on first use.
    TMassGains* MassGains();
    TMassLocations* MassLocations();

    // The stored changeover when the set has no owner or the owner has a dual mass range;
    // otherwise 0, whatever the document says.
    double RealLowMassChangeover() const;
    // 0 for an amplifier SEM of 0, SEMVoltage for 1, SEMHighVoltage for any other value.
    quint16 GetSEMVoltage(const TAmpSettings& AmpSettings) const;

    void Load(TxmlNode* Node) override;

private:
    QString FPressureAlignment;
    double FPressureOffset = 0;
    double FPressureMultiplier = 1;
    std::unique_ptr<TMassGains> FMassGains;
    std::unique_ptr<TMassLocations> FMassLocations;
};

// A list of amplifier gain codes to range through; declared, created empty in this program.
class TAutorangeSettings : public TInstrumentSettings {
public:
    TIntegerList Gains;
};

// Binds one set of each kind by identifier. In this program the overall list stays empty:
// the document's overall entries only choose the defaults.
class TOverallSettings : public TInstrumentSettings {
public:
    int LensSettingsID = 0;
    int RFSettingsID = 0;
    int AmpSettingsID = 0;
    int InletSettingsID = 0;
    int AutorangeSettingsID = 0;
    bool Warned = false;
    bool IsDefault = false;
    // The list holding the set; not owned.
    TInstrumentSettingsList* Owner = nullptr;

    // The sets of those identifiers in the owner instrument's lists; nil without an owner.
    TAmpSettings* AmpSettings() const;
    TRFSettings* RFSettings() const;
    TInletSettings* InletSettings() const;
    TLensSettings* LensSettings() const;
    TAutorangeSettings* AutorangeSettings() const;
};
