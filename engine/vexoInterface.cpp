#include "engine/vexoInterface.h"

#include <QThread>

#include "alignment/GainAlignment.h"
#include "engine/AutoCentering.h"
#include "engine/ElectrometerReadings.h"
#include "engine/HeadLinkCycle.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "engine/VirtualInstrument.h"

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
    FCommands.FramedRequests = FLink->Framed();
    FLink->Attach(this);
    PlainSleep = [](int Milliseconds) {
        if (Milliseconds > 0) {
            QThread::msleep(static_cast<unsigned long>(Milliseconds));
        }
    };
    LastClientCommunicationTime.Touch();
    connect(&FVirtualTimer, &QTimer::timeout, this, &TVexoConnection::OnVirtualTimer);
}

TVexoConnection::~TVexoConnection() {
    // The link may still report its closing; nothing of the engine is left to hear it.
    FLink->Attach(nullptr);
    FLog.Sink = nullptr;
    OnResponse = nullptr;
}
