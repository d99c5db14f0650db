/*
 * Reads each settings kind from its element of the settings document and copies one set into
 * another. Every Load first lets the base read the group and description, then reads its own
 * sub-elements through the node's typed accessors, narrowing integers to the widths of the
 * record's fields. The RF set derives its pressure multiplier and offset from the alignment text
 * and creates its mass tables on first use. An overall set resolves its identifiers through the
 * lists of its owner instrument.
 */
#include "client/VEXOSettings.h"

#include "foundation/StringUtils.h"
#include "client/SettingsLists.h"
#include "foundation/NumberFormats.h"
#include "foundation/StringUtils.h"

namespace {

// The settings document's numbers are read as the XML model reads them: an absent element or
// a text that is no number gives 0. Word and Cardinal fields keep the low bits of the
// integer, as the record's fields always have.
quint16 WordOf(TxmlNode* node, const QString& name) {
    // The cast keeps the low 16 bits, so a stored 70000 becomes 4464 (70000 − 65536).
    return static_cast<quint16>(node->SubNodeIntValue(name));
}

quint32 CardinalOf(TxmlNode* node, const QString& name) {
    // A negative value wraps around, so -1 becomes 4294967295.
    return static_cast<quint32>(node->SubNodeIntValue(name));
}

quint8 ByteOf(TxmlNode* node, const QString& name) {
    // Only the low 8 bits survive, so 300 becomes 44.
    return static_cast<quint8>(node->SubNodeIntValue(name));
}

}  // namespace

void TInstrumentSettings::Load(TxmlNode* Node) {
    GroupName = Node->SubNodeValue(QStringLiteral("Group_Name"));
    Description = Node->SubNodeValue(QStringLiteral("Description"));
}

void TInstrumentSettings::Assign(const TInstrumentSettings& Source) {
    Description = Source.Description;
    InstrumentID = Source.InstrumentID;
    SettingsID = Source.SettingsID;
    GroupName = Source.GroupName;
}

TAmpSettings::TAmpSettings() {
    // Turbo must be set before ApplyDecimationRule, which derives Decimation from it.
    TGD.Turbo = 1;
    TGD.Gain = 2;
    // Gain is still 0 here, so the rule takes the non-100G branch: 1 × 1000 + 3500 = 4500, which
    // matches the record's default.
    ApplyDecimationRule();
}

void TAmpSettings::ApplyDecimationRule() {
    constexpr quint16 kGain100G = 11;
    // Tests the head gain code Gain, not TGD.Gain. With Turbo 2 this gives 5500; the result is
    // narrowed to 16 bits, so Turbo 63 gives 66500, which wraps to 964.
    TGD.Decimation = Gain == kGain100G ? 8000 : static_cast<quint16>(TGD.Turbo * 1000 + 3500);
}

void TAmpSettings::Load(TxmlNode* Node) {
    TInstrumentSettings::Load(Node);
    Gain = WordOf(Node, QStringLiteral("Gain"));
    GainSettlingTime = CardinalOf(Node, QStringLiteral("Gain_Change_Settling_Time"));
    SampleRate = CardinalOf(Node, QStringLiteral("Sample_Rate"));
    MassSettlingTime = CardinalOf(Node, QStringLiteral("Mass_Change_Settling_Time"));
    MinMassChange = Node->SubNodeDoubleValue(QStringLiteral("Min_Mass_Change"));
    AutoMassSettle = Node->SubNodeBoolValue(QStringLiteral("Auto_Mass_Settle"), false);
    BufferSize = CardinalOf(Node, QStringLiteral("Buffer_Size"));
    SEM = WordOf(Node, QStringLiteral("SEM"));
    FilterParams = Node->SubNodeValue(QStringLiteral("Filter_Params"));
    // The three DSP values are taken as stored and not passed through ApplyDecimationRule, so a
    // document's decimation may differ from the rule.
    TGD.Turbo = ByteOf(Node, QStringLiteral("DSP_TURBO"));
    TGD.Gain = ByteOf(Node, QStringLiteral("DSP_GAIN"));
    TGD.Decimation = WordOf(Node, QStringLiteral("DSP_DECIMATION"));
}

void TAmpSettings::Assign(const TInstrumentSettings& Source) {
    TInstrumentSettings::Assign(Source);
    // A source of another kind copies only the base fields.
    const auto* amp = dynamic_cast<const TAmpSettings*>(&Source);
    if (amp == nullptr)
        return;
    FilterType = amp->FilterType;
    FilterParams = amp->FilterParams;
    Gain = amp->Gain;
    SampleRate = amp->SampleRate;
    MassSettlingTime = amp->MassSettlingTime;
    MinMassChange = amp->MinMassChange;
    AutoMassSettle = amp->AutoMassSettle;
    GainSettlingTime = amp->GainSettlingTime;
    SEM = amp->SEM;
    TGD.Assign(amp->TGD);
}

void TInletSettings::Load(TxmlNode* Node) {
    TInstrumentSettings::Load(Node);
    Streams = Node->SubNodeIntValue(QStringLiteral("Streams"));
    Pumps = Node->SubNodeIntValue(QStringLiteral("Pumps"));
    Delay = Node->SubNodeIntValue(QStringLiteral("Delay"));
}

void TLensSettings::Load(TxmlNode* Node) {
    TInstrumentSettings::Load(Node);
    FSourceVoltage = Node->SubNodeDoubleValue(QStringLiteral("Source_Voltage"));
    FocusVoltage = Node->SubNodeDoubleValue(QStringLiteral("Focus_Voltage"));
    ElectronEnergy = Node->SubNodeDoubleValue(QStringLiteral("Electron_Energy"));
    EmissionCurrent = Node->SubNodeDoubleValue(QStringLiteral("Emission_Current"));
    CurrentLimit = Node->SubNodeDoubleValue(QStringLiteral("Current_Limit"));
}

TRFSettings::TRFSettings() {
    xmlTotalPressure.Root()->Name = QStringLiteral("TOTAL_PRESSURE_CONFIG");
}

TRFSettings::~TRFSettings() = default;

void TRFSettings::SetPressureAlignment(const QString& Text) {
    // The text is stored before it is parsed, so it is kept even when a conversion below raises.
    FPressureAlignment = Text;
    // The empty text gives the neutral pair: multiplier 1 and offset 0.
    if (Text.isEmpty()) {
        FPressureMultiplier = 1;
        FPressureOffset = 0;
        return;
    }
    QString rest = Text;
    // For the text "1.25 0.3", the multiplier is 1.25; the rest is trimmed to "0.3", which becomes
    // the offset.
    FPressureMultiplier = TransportStrToFloat(GetToken(rest, QStringLiteral(" \t")));
    rest = Trim(rest);
    FPressureOffset = LeadingFloat(rest, TransportFormat());
}

TMassGains* TRFSettings::MassGains() {
    // Created on the first request and owned by the set; later calls return the same object.
    if (!FMassGains)
        FMassGains = std::make_unique<TMassGains>();
    return FMassGains.get();
}

TMassLocations* TRFSettings::MassLocations() {
    if (!FMassLocations)
        FMassLocations = std::make_unique<TMassLocations>();
    return FMassLocations.get();
}

double TRFSettings::RealLowMassChangeover() const {
    if (Instrument == nullptr || Instrument->DualMassRange)
        return StoredLowMassChangeover;
    return 0;
}

quint16 TRFSettings::GetSEMVoltage(const TAmpSettings& AmpSettings) const {
    switch (AmpSettings.SEM) {
    case 0:
        return 0;
    case 1:
        return SEMVoltage;
    default:
        return SEMHighVoltage;
    }
}

void TRFSettings::Load(TxmlNode* Node) {
    TInstrumentSettings::Load(Node);
    MassMultiplier = Node->SubNodeDoubleValue(QStringLiteral("Mass_Multiplier"));
    MassOffset = Node->SubNodeDoubleValue(QStringLiteral("Mass_Offset"));
    DCMultiplier = Node->SubNodeDoubleValue(QStringLiteral("DC_Multiplier"));
    DCOffset = Node->SubNodeDoubleValue(QStringLiteral("DC_Offset"));
    DCIntercept = Node->SubNodeIntValue(QStringLiteral("DC_Intercept"));
    RFFrequency = Node->SubNodeDoubleValue(QStringLiteral("RF_Frequency"));
    PoleBias = Node->SubNodeDoubleValue(QStringLiteral("Pole_Bias"));
    LowMassMultiplier = Node->SubNodeDoubleValue(QStringLiteral("Low_Mass_Multiplier"));
    LowMassOffset = Node->SubNodeDoubleValue(QStringLiteral("Low_Mass_Offset"));
    // Read as stored; RealLowMassChangeover decides whether it applies.
    StoredLowMassChangeover = Node->SubNodeDoubleValue(QStringLiteral("Low_Mass_Changeover"));
    SEMVoltage = WordOf(Node, QStringLiteral("SEM_VOLTAGE"));
    SEMHighVoltage = WordOf(Node, QStringLiteral("SEM_HIGH_VOLTAGE"));
    // Routed through SetPressureAlignment so the multiplier and offset are derived with the text.
    // A malformed text raises here, and the elements after it are then not read.
    SetPressureAlignment(Node->SubNodeValue(QStringLiteral("Pressure_Alignment")));
    GainAlignment = Node->SubNodeValue(QStringLiteral("Gain_Alignment"));
    QuadSerial = Node->SubNodeValue(QStringLiteral("QUAD_SERIAL"));
    DACAlignment.SetAsString(Node->SubNodeValue(QStringLiteral("DAC_ALIGNMENT")));
    Notes = Node->SubNodeValue(QStringLiteral("Notes"));
    // Calls MassLocations() rather than using the member, so the table exists before it loads from
    // the same node.
    MassLocations()->Load(Node);
}

TAmpSettings* TOverallSettings::AmpSettings() const {
    return Instrument != nullptr ? Instrument->AmpSettingsList->FindID(AmpSettingsID) : nullptr;
}

TRFSettings* TOverallSettings::RFSettings() const {
    return Instrument != nullptr ? Instrument->RFSettingsList->FindID(RFSettingsID) : nullptr;
}

TInletSettings* TOverallSettings::InletSettings() const {
    return Instrument != nullptr ? Instrument->InletSettingsList->FindID(InletSettingsID) : nullptr;
}

TLensSettings* TOverallSettings::LensSettings() const {
    return Instrument != nullptr ? Instrument->LensSettingsList->FindID(LensSettingsID) : nullptr;
}

TAutorangeSettings* TOverallSettings::AutorangeSettings() const {
    return Instrument != nullptr ? Instrument->AutoRangeSettingsList->FindID(AutorangeSettingsID) : nullptr;
}
