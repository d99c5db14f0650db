// The commands a connector builds for the instrument: status reads, electrometer readings,
// scans, units, gain and filter, SEM, the calibration texts, emission on and off, and the
// transfer of a complete settings set before a scan. Every operation only queues; results
// arrive through the completion callbacks.
#include <algorithm>
#include <cmath>
#include <utility>

#include "client/vexoClientConnector.h"
#include "client/vexoClientInstrument.h"
#include "foundation/DelphiFormat.h"

namespace {

// Emission current limit (µA) used when the lens settings give none.
constexpr double DefaultCurrentLimit = 86;
// The engine takes several readings to centre a peak before it replies.
constexpr int AutoCenterTimeout = 60;
constexpr int EmissionTimeout = 120;
// The source voltage supply ends here.
constexpr double MaximumSourceVoltage = 10;

// A mass this close to a whole number is sent as that number.
constexpr double WholeMassTolerance = 0.001;

}  // namespace

TVEXOCommand* TCustomVEXOConnector::ReadID() {
    return ReadCommand(QStringLiteral("ID"), ckReadID);
}

TVEXOCommand* TCustomVEXOConnector::ReadSoftwareVersion() {
    return ReadCommand(QStringLiteral("SOFTVER"), ckReadSoftVer);
}

TVEXOCommand* TCustomVEXOConnector::ReadTemperature() {
    return QueueStatusRead(StatusReads[0], false);
}

TVEXOCommand* TCustomVEXOConnector::ReadRFTemperature() {
    return QueueStatusRead(StatusReads[1], false);
}

TVEXOCommand* TCustomVEXOConnector::ReadEmission() {
    return QueueStatusRead(StatusReads[2], false);
}

TVEXOCommand* TCustomVEXOConnector::ReadFilMonitor() {
    return QueueStatusRead(StatusReads[3], false);
}

TVEXOCommand* TCustomVEXOConnector::QueueStatusRead(const TStatusRead& Read, bool Answered) {
    TVEXOCommand* com = NewCommand();
    com->GetParam = QString::fromLatin1(Read.Param);
    if (Answered) {
        com->Finished = true;
        com->Cached = true;
        com->OK = true;
    }
    SendCommandEx(com, QStringLiteral("READ ") + com->GetParam, Read.Kind, Read.Flags, 30);
    return com;
}

TVEXOCommand* TCustomVEXOConnector::ReadFloors() {
    return ReadCommand(QStringLiteral("FLOORS"), ckReadFloors);
}

void TCustomVEXOConnector::GetInstrumentStatus(bool Full) {
    if (Full) {
        ReadID();
        ReadSoftwareVersion();
    }
    for (const TStatusRead& read : StatusReads)
        QueueStatusRead(read, false);
}

TVEXOCommand* TCustomVEXOConnector::ReadAMP(double mass, bool AutoCenter, int Index) {
    TVEXOCommand* com = NewCommand();
    com->Mass = mass;
    com->Index = Index;
    com->GetParam = QStringLiteral("ELECTROMETER");
    QString massText;
    int timeout = 30;
    if (mass != 0) {
        if (std::fabs(mass - std::nearbyint(mass)) < WholeMassTolerance) {
            massText = Format(QStringLiteral("%0.0f"), {mass});
            if (AutoCenter) {
                massText += QStringLiteral(" AUTOCENTER");
                timeout = AutoCenterTimeout;
            }
        } else {
            massText = Format(QStringLiteral("%0.3f"), {mass});
        }
    }
    SendCommandEx(com, QStringLiteral("READ ELECTROMETER ") + massText, ckReadElectrometer, 0, timeout);
    return com;
}

TVEXOCommand* TCustomVEXOConnector::StartASCAN(double StartMass, double EndMass, double Increment,
                                               int BufferSize) {
    TVEXOCommand* com = NewCommand();
    com->StartMass = StartMass;
    com->EndMass = EndMass;
    SendCommandEx(
        com,
        Format(QStringLiteral("ASCAN %0.3f %0.3f %0.3f %d"), {StartMass, EndMass, Increment, BufferSize}),
        ckASCAN, 0, 30);
    return com;
}

TVEXOCommand* TCustomVEXOConnector::StartLeakScan(double Mass) {
    return StartASCAN(Mass, Mass, 0, 0);
}

TVEXOCommand* TCustomVEXOConnector::StopASCAN() {
    return SendCommandEx(QStringLiteral("STOP"), ckStop, 0, 30);
}

TVEXOCommand* TCustomVEXOConnector::SetUnits(TVexoUnits Units) {
    return SetCommand(QStringLiteral("UNITS"), VexoUnitsCommand(Units), ckSetUnits, 0);
}

TVEXOCommand* TCustomVEXOConnector::SetAmpGain(const TAmpSettings* Amp) {
    return SetCommand(QStringLiteral("AMP_GAIN"),
                      Format(QStringLiteral("%s %d"), {GainCodeToText(Amp->Gain), Amp->GainSettlingTime}),
                      ckSetGain, 0);
}

void TCustomVEXOConnector::SetAMPFilter(const TAmpSettings* Amp) {
    switch (Amp->FilterType) {
    case ftNone:
        SetAveraging(0);
        break;
    case ftAveraging:
        SetCommand(QStringLiteral("AVERAGING"), Amp->FilterParams, ckSet, 0);
        break;
    case ftFourier:
        break;
    }
}

TVEXOCommand* TCustomVEXOConnector::SetAveraging(int value) {
    return SetCommand(QStringLiteral("AVERAGING"), value, ckSet, 0);
}

TVEXOCommand* TCustomVEXOConnector::SetSemVoltage(double value) {
    return SetCommandDouble(QStringLiteral("SEM_VOLTAGE"), value, ckSetSEM, 0);
}

TVEXOCommand* TCustomVEXOConnector::SetECU(const QString& value) {
    return SetCommand(QStringLiteral("ECU_RESOLUTION"), value, ckSetECU, 0);
}

TVEXOCommand* TCustomVEXOConnector::SetDACAlignment(const QString& value) {
    return SetCommand(QStringLiteral("DAC_ALIGNMENT"), value, ckSetDACAlignment, 0);
}

TVEXOCommand* TCustomVEXOConnector::SetADCInput(quint8 value) {
    return SetCommand(QStringLiteral("ADC_INPUT"), int(value), ckSetADCInput, 0);
}

TVEXOCommand* TCustomVEXOConnector::SetStreamsAndPumps(int streams, int pumps) {
    return SetCommand(QStringLiteral("STREAMS_PUMPS"), Format(QStringLiteral("%d %d"), {streams, pumps}),
                      ckSetStreamsPumps, 0);
}

TVEXOCommand* TCustomVEXOConnector::SetEmission(int Filament, int Limit) {
    TVEXOCommand* com = NewCommand();
    FWatched = {com};
    SendCommandEx(com, QStringLiteral("SET Emission ") + Format(QStringLiteral("%d %d"), {Filament, Limit}),
                  Limit != 0 ? ckSetEmissionON : ckSetEmissionOFF, 0, EmissionTimeout);
    const TWatchedOutcome outcome = std::exchange(FWatched, TWatchedOutcome());
    // The status reads count as the switch's sub-commands, so that a switch answered from the
    // known emission state answers them with it and a refused one takes them with it. A switch
    // that went out at once on an idle connector has already been answered and left the queue
    // (its record may be back in the pool, so it must not become a parent, and only the outcome
    // taken when it completed counts): answered locally, its reads are queued as answered;
    // refused, it has none, as its abort would have removed them from a queue.
    if (!outcome.Completed && Commands->Contains(com)) {
        SetParentCommand(com);
        GetInstrumentStatus(false);
        SetParentCommand(nullptr);
    } else if (!outcome.Completed || outcome.OK) {
        const bool answeredLocally = outcome.OK && outcome.Cached;
        for (const TStatusRead& read : StatusReads)
            QueueStatusRead(read, answeredLocally);
    }
    return com;
}

void TCustomVEXOConnector::EmissionOn(bool SetEEnergy) {
    if (FInstrument == nullptr)
        WarnAndAbort(QStringLiteral("Instrument not assigned!"));
    FInstrument->Values().DefaultEmissionSettings(DefaultCurrentLimit);
    const TLensSettings& lens = *FInstrument->LensSettings();
    ReadTemperature();
    ReadRFTemperature();
    if (SetEEnergy)
        SetLensCommand(QStringLiteral("EENERGY"), lens.ElectronEnergy);
    SetEmission(FInstrument->Filament(), static_cast<int>(std::nearbyint(lens.CurrentLimit)));
}

TVEXOCommand* TCustomVEXOConnector::EmissionOff() {
    return SetEmission(0, 0);
}

QString TCustomVEXOConnector::ECUText(const TRFSettings& rf, double RFOffset, double DCOffset) {
    // The engine reads this line by position; the runs of five blanks are part of it.
    return Format(QStringLiteral("%0.6f %0.6f     %0.6f %0.6f     %0.2f     %0.6f %0.6f     %e  %d"),
                  {rf.MassMultiplier, rf.MassOffset + RFOffset, rf.LowMassMultiplier,
                   rf.LowMassOffset + RFOffset, rf.RealLowMassChangeover(), rf.DCMultiplier,
                   rf.DCOffset + DCOffset, rf.PoleBias, rf.DCIntercept});
}

void TCustomVEXOConnector::SetSettings(const TAmpSettings* amp, const TInletSettings* inlet,
                                       const TRFSettings* rf, const TLensSettings* lens) {
    if (FInstrument == nullptr)
        WarnAndAbort(QStringLiteral("Instrument not assigned!"));
    if (inlet == nullptr || rf == nullptr || lens == nullptr)
        throw Exception(QStringLiteral("No RF, lens or inlet settings are selected for the transfer."));
    const bool autoSettle = ForceAutoSettle || (amp != nullptr && amp->AutoMassSettle);
    if (FInstrument->Connected() && !FInstrument->InstrumentStatusOK())
        GetInstrumentStatus(true);
    // EmissionOn switches on with these.
    FInstrument->Values().SetEmissionLens(lens->CurrentLimit, lens->ElectronEnergy);
    SetCommandDouble(QStringLiteral("RF_FREQ"), rf->RFFrequency, ckSet, 0);
    EmissionOn(true);

    StartBatch();
    try {
        SetADCInput(0);
        if (amp != nullptr) {
            SetAmpGain(amp);
            SetAMPFilter(amp);
            // Marked before it is queued, so that its reply updates CurrentTGD even when it goes
            // out at once.
            TVEXOCommand* tgd = NewCommand();
            const QString value = Format(QStringLiteral("%d %d %d"),
                                         {int(amp->TGD.Turbo), int(amp->TGD.Gain), int(amp->TGD.Decimation)});
            tgd->SetParam = QStringLiteral("TGD");
            tgd->SetValue = value;
            tgd->TGD = amp->TGD;
            SendCommandEx(tgd, QStringLiteral("SET TGD ") + value, ckSetTGD, 0, 30);
            SetSemVoltage(rf->GetSEMVoltage(*amp) + SEMOffset);
            SetCommand(
                QStringLiteral("SETTLING_TIME"),
                Format(QStringLiteral("%d %0.3f %s"), {amp->MassSettlingTime, amp->MinMassChange,
                                                       autoSettle ? QStringLiteral("AUTO") : QString()}),
                ckSet, 0);
        }
        SetECU(ECUText(*rf, RFOffset, DCOffset));
        SetDACAlignment(rf->DACAlignment.AsString());
        const QString& gainAlignment = rf->GainAlignment;
        const bool dspForm =
            !gainAlignment.isEmpty() && (gainAlignment.front() == u'F' || gainAlignment.front() == u'T');
        SetCommand(dspForm ? QStringLiteral("GAIN_DSP_ALIGNMENT") : QStringLiteral("GAIN_ALIGNMENT"),
                   gainAlignment, ckSet, 0);
        SetCommand(QStringLiteral("DC_ALIGNMENT"), rf->DCAlignment, ckSet, 0);
        SetCommand(QStringLiteral("PRESSURE_ALIGNMENT"), rf->PressureAlignment(), ckSet, 0);
        SetCommandDouble(QStringLiteral("RF_FREQ"), rf->RFFrequency, ckSet, 0);
        SetStreamsAndPumps(inlet->Streams, inlet->Pumps);
        SetLensCommand(QStringLiteral("FOCUS"), lens->FocusVoltage);
        SetLensCommand(QStringLiteral("EENERGY"), lens->ElectronEnergy);
        SetLensCommand(QStringLiteral("SOURCE_CURRENT"), lens->EmissionCurrent);
        SetLensCommand(QStringLiteral("SOURCE_VOLTAGE"),
                       std::min(lens->FSourceVoltage + lens->EmissionCurrent, MaximumSourceVoltage));
    } catch (...) {
        // A batch left open would hold this connector's dispatch for good.
        if (BatchCounter > 0)
            --BatchCounter;
        throw;
    }
    EndBatch();
    ReadFilMonitor();
    SEMOffset = 0;
    RFOffset = 0;
    DCOffset = 0;
}
