/*
 * Keeps a process-wide registry of live connectors and resolves each connector's selection of
 * settings against the instrument's settings lists. Each constructor appends itself and each
 * destructor removes itself, so VEXOConnectors lists only connectors that are still alive. Each
 * resolver prefers a set chosen by name, looked up by name and group, and otherwise falls back to
 * the matching member of the overall set named by FOverallSettings and FOverallSettingsGroup.
 * Every resolver gives null when there is no instrument. TransferSettings hands the four resolved
 * sets to SetSettings in one call.
 */
#include "client/VEXOConnector.h"

#include "client/vexoClientInstrument.h"

namespace {

// A function-local static exists before the first connector is constructed, whatever order static
// objects are initialised in.
QList<TVEXOConnector*>& ConnectorList() {
    static QList<TVEXOConnector*> connectors;
    return connectors;
}

}  // namespace

const QList<TVEXOConnector*>& VEXOConnectors() {
    return ConnectorList();
}

TVEXOConnector::TVEXOConnector() {
    ConnectorList().append(this);
}

TVEXOConnector::~TVEXOConnector() {
    ConnectorList().removeOne(this);
}

TOverallSettings* TVEXOConnector::OverallSettings() const {
    if (Instrument() == nullptr)
        return nullptr;
    return Instrument()->OverallSettingsList->Find(FOverallSettings, FOverallSettingsGroup);
}

TAmpSettings* TVEXOConnector::GetByIndex(int Index) const {
    if (Instrument() == nullptr)
        return nullptr;
    // Index 0 reads InitialAmpSettingsName and any other index reads AmpSettingsName, so
    // GetByIndex(5) behaves like GetByIndex(1); both look up in FAmpSettingsGroup.
    const QString& name = Index == 0 ? InitialAmpSettingsName : AmpSettingsName;
    // An empty name means no explicit choice, so the overall set decides; a non-empty name that
    // matches nothing gives null and does not fall back.
    if (!name.isEmpty())
        return Instrument()->AmpSettingsList->Find(name, FAmpSettingsGroup);
    const TOverallSettings* overall = OverallSettings();
    return overall != nullptr ? overall->AmpSettings() : nullptr;
}

TRFSettings* TVEXOConnector::RFSettings() const {
    if (Instrument() == nullptr)
        return nullptr;
    if (!RFSettingsName.isEmpty())
        return Instrument()->RFSettingsList->Find(RFSettingsName, FRFSettingsGroup);
    const TOverallSettings* overall = OverallSettings();
    return overall != nullptr ? overall->RFSettings() : nullptr;
}

TLensSettings* TVEXOConnector::LensSettings() const {
    if (Instrument() == nullptr)
        return nullptr;
    if (!LensSettingsName.isEmpty())
        return Instrument()->LensSettingsList->Find(LensSettingsName, FLensSettingsGroup);
    const TOverallSettings* overall = OverallSettings();
    return overall != nullptr ? overall->LensSettings() : nullptr;
}

TInletSettings* TVEXOConnector::InletSettings() const {
    if (Instrument() == nullptr)
        return nullptr;
    if (!InletSettingsName.isEmpty())
        return Instrument()->InletSettingsList->Find(InletSettingsName, FInletSettingsGroup);
    const TOverallSettings* overall = OverallSettings();
    return overall != nullptr ? overall->InletSettings() : nullptr;
}

void TVEXOConnector::SetByIndex(int Index, const QString& Value) {
    // Only groups and the overall name are set here; index 0 and any value outside 1 to 6 change
    // nothing.
    switch (Index) {
    case 1:
        FAmpSettingsGroup = Value;
        break;
    case 2:
        FInletSettingsGroup = Value;
        break;
    case 3:
        FLensSettingsGroup = Value;
        break;
    case 4:
        FRFSettingsGroup = Value;
        break;
    case 5:
        FOverallSettingsGroup = Value;
        break;
    case 6:
        FOverallSettings = Value;
        break;
    default:
        break;
    }
}

void TVEXOConnector::SetByIndex(int Index, const TAmpSettings* Value) {
    // A null set or any other index leaves the selection unchanged.
    if (Value == nullptr || (Index != 0 && Index != 1))
        return;
    (Index == 0 ? InitialAmpSettingsName : AmpSettingsName) = Value->Description;
    // The group is copied from the set too, so a later lookup by Description and group finds this
    // same set.
    FAmpSettingsGroup = Value->GroupName;
}

void TVEXOConnector::TransferSettings() {
    // Each resolver runs at call time, so selections changed before this call take effect; any of
    // the four may be null.
    SetSettings(AmpSettings(), InletSettings(), RFSettings(), LensSettings());
}
