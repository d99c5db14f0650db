/*
 * Builds and tears down the engine hub. The constructor takes the given link or else a serial/TCP
 * link cycle and creates the collaborators. It binds them, with the head state, queue, log and row
 * actions, into one parts bundle, then wires the queue and the link to this engine. StartFrom
 * copies a connected engine's knowledge and settings so a fresh engine goes on from there, idle.
 * The destructor detaches the link and clears the log and reply paths.
 */
#include "engine/vexoInterface.h"

#include <utility>

#include <QThread>

#include "alignment/GainAlignment.h"
#include "engine/AutoCentering.h"
#include "engine/ElectrometerReadings.h"
#include "engine/HeadLinkCycle.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "engine/VirtualInstrument.h"

// FParts holds references to these members and is declared after all of them, so each one it binds
// already exists when it is built.
TVexoConnection::TVexoConnection(QObject* Owner, std::unique_ptr<TEngineLink> Link)
    : QObject(Owner)
    , FLink(Link ? std::move(Link) : std::make_unique<THeadLinkCycle>())
    , FReadings(std::make_unique<TElectrometerReadings>())
    , FNoiseFloors(std::make_unique<TNoiseFloors>())
    , FGainAlignment(std::make_unique<TGainAlignment>(true))
    , FAutoCentering(std::make_unique<TAutoCentering>())
    , FAutoCenteredMasses(std::make_unique<TAutoCenteredMasses>())
    , FMassControl(std::make_unique<TMassControl>())
    , FVirtual(std::make_unique<TVirtualInstrument>())
    , FParts{Head,
             FCommands,
             FLog,
             Config,
             *FReadings,
             *FNoiseFloors,
             *FMassControl,
             *FGainAlignment,
             *FAutoCentering,
             *FAutoCenteredMasses,
             *FVirtual,
             FRowActions} {
    FGainAlignment->SetAsString(QString());
    FCommands.Parts = &FParts;
    // The queue learns from the link whether requests go out framed.
    FCommands.FramedRequests = FLink->Framed();
    // From here on the link reports its replies, time-outs and losses to this engine.
    FLink->Attach(this);
    // The default blocks the thread without running the event loop; a wait of zero or less returns
    // at once.
    PlainSleep = [](int Milliseconds) {
        if (Milliseconds > 0) {
            QThread::msleep(static_cast<unsigned long>(Milliseconds));
        }
    };
    LastClientCommunicationTime.Touch();
    connect(&FVirtualTimer, &QTimer::timeout, this, &TVexoConnection::OnVirtualTimer);
}

void TVexoConnection::StartFrom(const TVexoConnection& Connected) {
    // Only the THeadFacts part of the head state is copied; the rest of Head keeps this engine's
    // values.
    static_cast<THeadFacts&>(Head) = Connected.Head;
    Config = Connected.Config;
    COMInstrument = Connected.COMInstrument;
    ComPortNumber = Connected.ComPortNumber;
    Host = Connected.Host;
    Port = Connected.Port;
    UseRFTest = Connected.UseRFTest;
    ResetRecoveryDelay = Connected.ResetRecoveryDelay;
    FLinkTarget = Connected.FLinkTarget;
    *FReadings = *Connected.FReadings;
    *FMassControl = *Connected.FMassControl;
    FCommands.AutoRange = Connected.FCommands.AutoRange;
    FCommands.AutoSettleStopped = Connected.FCommands.AutoSettleStopped;
    FCommands.AScanStopped = Connected.FCommands.AScanStopped;
    FCommands.DefaultTimeout = Connected.FCommands.DefaultTimeout;
    FLog.ShowDetailedLog = Connected.FLog.ShowDetailedLog;
    FLog.LogRawCommands = Connected.FLog.LogRawCommands;
    LastCommandFailed = Connected.LastCommandFailed;
    LastClientCommand = Connected.LastClientCommand;
    Last_Command = Connected.Last_Command;
    LastCommandID = Connected.LastCommandID;
    LastSentCommand = Connected.LastSentCommand;

    // Times the source had set become now, and unset ones (0) stay 0, so every age starts as just
    // after a connect.
    const TDateTime now = Now();
    for (TDateTime* time :
         {&Head.TemperatureTime, &Head.RFTemperatureTime, &Head.RFTestTime, &Head.ASCAN.Time}) {
        if (*time != 0) {
            *time = now;
        }
    }
    HeadResetTime = Connected.HeadResetTime != 0 ? now : 0;
    const std::pair<TEventStamp*, const TEventStamp*> stamps[] = {
        {&LastReplyTime, &Connected.LastReplyTime},
        {&LastClientCommunicationTime, &Connected.LastClientCommunicationTime},
        {&LastInstrumentCommunicationTime, &Connected.LastInstrumentCommunicationTime},
        {&FMassControl->LastDacSetTime, &Connected.FMassControl->LastDacSetTime},
    };
    // Each stamp is cleared, then touched only where the source's stamp was set.
    for (const auto& [stamp, from] : stamps) {
        *stamp = TEventStamp();
        if (from->Stamped()) {
            stamp->Touch();
        }
    }
}

TVexoConnection::~TVexoConnection() {
    // The link may still report its closing; nothing of the engine is left to hear it.
    FLink->Attach(nullptr);
    // Log lines and replies during teardown reach no handler.
    FLog.Sink = nullptr;
    OnResponse = nullptr;
}
