// The settings-aware connector: it knows by description and group which amplifier, RF, lens,
// inlet and overall settings of the instrument are selected, and transfers them before a scan.
// The main window's connector derives from it; the instrument's second internal connector is a
// TPressureConnector.
#pragma once

#include <QList>
#include <QString>

#include "client/SettingsLists.h"
#include "client/vexoClientConnector.h"

class TVEXOConnector : public TCustomVEXOConnector {
public:
    TVEXOConnector();
    ~TVEXOConnector() override;

    // Links the connector to the settings controls of a window; there are none in this
    // program, so it stays false.
    bool FActive = false;
    bool FControlsEnabled = false;
    QString FAmpSettingsGroup;
    QString FInletSettingsGroup;
    QString FLensSettingsGroup;
    QString FRFSettingsGroup;
    QString FOverallSettings;
    QString FOverallSettingsGroup;
    bool Refreshing = false;
    QString InitialAmpSettingsName;
    QString AmpSettingsName;
    QString AutorangeSettingsName;
    QString InletSettingsName;
    QString LensSettingsName;
    QString RFSettingsName;
    QString UserInputName;
    int InitialAmpSettingsID = 0;
    int AutorangeSettingsID = 0;
    int LensSettingsID = 0;
    int RFSettingsID = 0;
    int InletSettingsID = 0;
    bool UseUserInput = false;

    bool Active() const { return FActive; }
    bool ControlsEnabled() const { return FControlsEnabled; }
    const QString& AmpSettingsGroup() const { return FAmpSettingsGroup; }
    const QString& InletSettingsGroup() const { return FInletSettingsGroup; }
    const QString& LensSettingsGroup() const { return FLensSettingsGroup; }
    const QString& RFSettingsGroup() const { return FRFSettingsGroup; }
    const QString& OverallSettingsName() const { return FOverallSettings; }
    const QString& OverallSettingsGroup() const { return FOverallSettingsGroup; }

    // The selection resolved against the instrument's settings lists; nil when nothing matches
    // or there is no instrument.
    TAmpSettings* InitialAmpSettings() const { return GetByIndex(0); }
    TAmpSettings* AmpSettings() const { return GetByIndex(1); }
    TRFSettings* RFSettings() const;
    TLensSettings* LensSettings() const;
    TInletSettings* InletSettings() const;
    TOverallSettings* OverallSettings() const;
    TAmpSettings* GetByIndex(int Index) const;

    // Index 1 amplifier, 2 inlet, 3 lens, 4 RF, 5 overall group; 6 the overall settings' name.
    void SetByIndex(int Index, const QString& Value);
    // Index 0 (initial) or 1: selects the amplifier settings by their description and group.
    void SetByIndex(int Index, const TAmpSettings* Value);

    // Transfers the selected settings (SetSettings).
    void TransferSettings() override;
};

// Every TVEXOConnector alive, in creation order.
const QList<TVEXOConnector*>& VEXOConnectors();

// A connector for a total-pressure measurement; nothing in this program starts one, so it
// only takes part in the callbacks like every attached connector.
class TPressureConnector : public TVEXOConnector {
public:
    double mass = 0;
    double increment = 0;
    QList<double> Scan;
};
