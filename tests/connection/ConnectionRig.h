// What the connection flow works on in the program, without windows: the engine, the client
// instrument over it, a connector that hands the head's settings reply to the flow, and the
// flow itself, with recorded UI hooks, a simulated head on loopback and a scripted USB list.
#pragma once

#include <deque>
#include <memory>

#include <QObject>

#include <gtest/gtest.h>

#include "app/connection/ConnectionFlow.h"
#include "client/VEXOConnector.h"
#include "client/vexoClientInstrument.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/Registry.h"
#include "link/kzHID.h"
#include "reports/HTTPThreads.h"
#include "app/core/SorellInstrument.h"
#include "tools/headsim/HeadSimulator.h"

namespace connectiontest {

// The main window's connector in miniature: the reply to command ID 999 goes to the flow.
class TRoutingConnector : public TVEXOConnector {
public:
    TConnectionFlow* Flow = nullptr;
    void OwnCommandSucceeded(TVEXOCommand* Command) override {
        if (Flow != nullptr)
            Flow->RouteReply(Command);
    }
};

// USB heads that are listed but never answer: enough for choosing one.
class TListedHandle : public hid::DeviceHandle {
public:
    int Read(unsigned char*, std::size_t, int) override { return 0; }
    int Write(const QByteArray& report) override { return int(report.size()); }
};

class TListedBackend : public hid::Backend {
public:
    explicit TListedBackend(std::vector<hid::DeviceInfo> Devices)
        : FDevices(std::move(Devices)) {}
    std::vector<hid::DeviceInfo> Enumerate() override { return FDevices; }
    std::unique_ptr<hid::DeviceHandle> Open(const QString&, QString&) override {
        return std::make_unique<TListedHandle>();
    }

private:
    std::vector<hid::DeviceInfo> FDevices;
};

inline std::unique_ptr<THIDDevices> USBHeads(const QStringList& Serials) {
    std::vector<hid::DeviceInfo> devices;
    int n = 0;
    for (const QString& serial : Serials)
        devices.push_back({QStringLiteral("/dev/hidraw%1").arg(n++), THIDDevices::HeadVendorID,
                           THIDDevices::HeadProductID, QStringLiteral("Vexo"), serial});
    return std::make_unique<THIDDevices>(std::make_unique<TListedBackend>(std::move(devices)), false);
}

inline QString RegistryValue(const QString& Name) {
    return RegistryReadString(rrCurrentUser, QStringLiteral("Software\\Quarvex\\Sorell"), Name);
}

class ConnectionRig : public ::testing::Test {
protected:
    ConnectionRig() {
        SetVexoInstrument(&Instrument);
        Connector.SetName(QStringLiteral("main"));
        Connector.AutoSeize = true;
        Connector.SetInstrument(&Instrument);
        Connector.Flow = &Flow;
        Flow.SerialSearchDelay = 0;
        Flow.SettingsServer.clear();
        Flow.USBDevices = [this]() -> THIDDevices& { return *USB; };
        QObject::connect(&Flow, &TConnectionFlow::StatusChanged,
                         [this](const QString& text) { Status << text; });
        QObject::connect(&Flow, &TConnectionFlow::Connected, [this] { ++ScanPageShown; });
        EXPECT_TRUE(Sim.ListenTcp(0)) << Sim.ErrorString().toStdString();
    }
    ~ConnectionRig() override {
        if (Engine.InstrumentConnected())
            Engine.DisconnectInstrument(false);
        Connector.DetachFromInstrument();
        SetVexoInstrument(nullptr);
    }

    // Every box the user saw, in order: plain warnings and the warning dialogs of WarnAndAbort.
    QStringList Warnings() const {
        QStringList texts;
        for (const TUiRequest& request : Hooks.Requests()) {
            if (request.Kind == urWarning || request.Kind == urMessageDialog)
                texts << request.Text;
        }
        return texts;
    }
    QStringList Questions() const { return Hooks.Texts(urYesNo); }

    THeadlessUiHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    headsim::HeadSimulator Sim{3};
    TVexoConnection Engine;
    TSorellInstrument Instrument{Engine};
    TRoutingConnector Connector;
    THTTPThreads Pool;
    TConnectionFlow Flow{Engine, Instrument, Connector, Pool};
    std::unique_ptr<THIDDevices> USB = USBHeads({});
    QStringList Status;
    int ScanPageShown = 0;
};

}  // namespace connectiontest
