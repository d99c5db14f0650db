// The instrument's values and the operations that change several of them at once.
#include "client/vexoClientValues.h"

#include <utility>

#include "foundation/NumberText.h"
#include "foundation/StringUtils.h"
#include "foundation/xmlDocument.h"

TInstrumentValues::TInstrumentValues()
    : FAmpSettings(std::make_unique<TAmpSettings>())
    , FInletSettings(std::make_unique<TInletSettings>())
    , FLensSettings(std::make_unique<TLensSettings>())
    , FRFSettings(std::make_unique<TRFSettings>())
    , FGainList(std::make_unique<TGainList>()) {
    // Every pressure channel starts as no correction: multiplier 1, offset 0.
    FPressureMultipliers.fill(1.0);
    FPressureOffsets.fill(0.0);
}

TInstrumentValues::~TInstrumentValues() = default;

void TInstrumentValues::Load(TxmlNode* node) {
    FName = node->SubNodeValue(QStringLiteral("Name"));
    FSerial_Number = node->SubNodeValue(QStringLiteral("Serial_Number"));
    FAddress = node->SubNodeValue(QStringLiteral("Address"));
    FPort = node->SubNodeIntValue(QStringLiteral("Port"));
    FMaxMass = node->SubNodeIntValue(QStringLiteral("Max_Mass"));
    FStreams = node->SubNodeIntValue(QStringLiteral("Inlet_Streams"));
    const int fitted = node->SubNodeIntValue(QStringLiteral("Filaments"));
    // The Filaments value is a bit mask: bit 1 stands for filament 1 and bit 2 for filament 2, so
    // 3 appends both, and a filament already in the list is not added twice.
    for (const auto& [bit, filament] : {std::pair{1, 1}, std::pair{2, 2}}) {
        if ((fitted & bit) != 0 && !FFilaments.contains(filament))
            FFilaments.append(filament);
    }
}

void TInstrumentValues::SetTarget(const QString& Address, int Port) {
    FAddress = Address;
    FPort = Port;
}

void TInstrumentValues::ReadSoftwareVersion(const QString& Reply) {
    FVersion = Reply;
    QString rest = FVersion;
    FVexoServerVersion = ExtractLine(rest);
    FSW_Version = rest.trimmed();
    // Reset first so that a reply without a colon does not keep the previous protocol version.
    FProtocolVersion = 0;
    const qsizetype colon = FSW_Version.indexOf(u':');
    if (colon >= 0) {
        const QString after = FSW_Version.mid(colon + 1).trimmed();
        qsizetype digits = 0;
        // Only the digits right after the first colon count: for "V 2.1: 14 beta", after is "14
        // beta", digits stops at 2 and the protocol version is 14.
        while (digits < after.size() && after[digits].isDigit())
            ++digits;
        FProtocolVersion = StrToIntDef(after.left(digits), 0);
    }
}

void TInstrumentValues::SetFloors(double Floor, double Overflow, double Range) {
    // With Floor 0 and Overflow 10, the stored overflow is 10 - 10/10000000 = 9.999999.
    FNoiseFloorValue = Floor;
    FNoiseRange = Range;
    // Kept just below the true overflow so that a saturated reading still compares as one.
    FOverflowValue = Overflow - (Overflow - Floor) / 10000000.0;
}

void TInstrumentValues::SetRFTemperature(double Value, bool Locked) {
    FRFTemperature = Value;
    FRFTemperatureLocked = Locked;
}

void TInstrumentValues::ReadPrimaryClientDetails(const QString& Text) {
    QString rest = Text;
    // The first line of the refusal is skipped; the second is the holder's address and the third
    // its last command.
    ExtractLine(rest);
    FPrimaryClientIP = ExtractLine(rest);
    FPrimaryClientCommand = ExtractLine(rest);
}

void TInstrumentValues::SetCurrentTGD(const client::TTurboGainDecimation& Value) {
    FCurrentTGD = Value;
    FTGDIsSet = true;
}

void TInstrumentValues::SetEmissionLens(double CurrentLimit, double ElectronEnergy) {
    FLensSettings->CurrentLimit = CurrentLimit;
    FLensSettings->ElectronEnergy = ElectronEnergy;
}

void TInstrumentValues::DefaultEmissionSettings(double DefaultCurrentLimit) {
    // Only zero values are replaced, so a limit or filament chosen earlier is kept.
    if (FLensSettings->CurrentLimit == 0)
        FLensSettings->CurrentLimit = DefaultCurrentLimit;
    if (FFilament == 0)
        FFilament = 1;
}

void TInstrumentValues::SetCurrentError(const QString& Value) {
    FCurrentError = Value;
    // An empty text clears the current error but leaves LastError, so the report still shows the
    // last failure.
    if (!Value.isEmpty())
        FLastError = Value;
}

void TInstrumentValues::SetLastReceivedResponse(const QString& Value) {
    FLastReceivedResponse = Value;
    // LastResponse may later be changed through SetLastResponse, while LastReceivedResponse keeps
    // the reply as received.
    FLastResponse = Value;
}
