/*
 * Sets the connector to amperes and, for the virtual instrument, stops there. Otherwise it reads
 * the noise floors, writes the gain position, SEM switch and auto-settle flag into the amp
 * settings and the SEM voltage and mass adjustment into the RF settings, and transfers only when
 * RF, lens and inlet settings are all selected.
 */
#include "app/acquisition/ConnectorPreparation.h"

#include "client/VEXOConnector.h"
#include "client/VEXOSettings.h"

TPreparation PrepareConnector(TVEXOConnector& Connector, TSliderPositions Sliders, bool AutoSettle,
                              bool UsingVirtualInstrument, const TMassAdjustment& Adjustment) {
    Connector.SetUnits(iuAmps);
    if (UsingVirtualInstrument)
        return TPreparation::UnitsOnly;
    Connector.ReadFloors();
    // Without amp settings these values are skipped; the RF step and transfer still follow.
    if (TAmpSettings* amp = Connector.AmpSettings()) {
        const TGainPosition& gain = GainPositionAt(Sliders.Gain);
        amp->Gain = gain.GainCode;
        amp->TGD.Turbo = gain.Turbo;
        amp->TGD.Gain = gain.TGDGain;
        amp->TGD.Decimation = gain.Decimation;
        // The SEM switches on only strictly above SEMMinimum; a slider at the minimum turns it
        // off.
        amp->SEM = Sliders.SEM > SEMMinimum ? 1 : 0;
        amp->AutoMassSettle = AutoSettle;
    }
    TRFSettings* rf = Connector.RFSettings();
    if (rf != nullptr) {
        rf->SEMVoltage = static_cast<quint16>(Sliders.SEM);
        const TSorellMassAdjustment adjustment{Adjustment.K, Adjustment.D};
        // Both the low and the full DAC alignment receive the same k and d.
        rf->DACAlignment.Low.SorellMassAdjustment = adjustment;
        rf->DACAlignment.Full.SorellMassAdjustment = adjustment;
    }
    // Without a complete selection the transfer could only fail; the instrument keeps what it
    // has until settings are loaded.
    if (rf == nullptr || Connector.LensSettings() == nullptr || Connector.InletSettings() == nullptr)
        return TPreparation::WithoutSettings;
    Connector.TransferSettings();
    return TPreparation::Transferred;
}
