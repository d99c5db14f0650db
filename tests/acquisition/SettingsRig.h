// A scripted instrument with the full settings document loaded and a settings-aware connector
// that selects the document's defaults, as the main window's connector does once the settings
// are applied. The instrument answers every command from the event loop.
#pragma once

#include <QDir>

#include "client/SettingsDocument.h"
#include "client/VEXOConnector.h"
#include "client/vexoClient.h"
#include "foundation/Exceptions.h"
#include "foundation/xmlDocument.h"
#include "tests/client/ScriptedInstrument.h"
#include "tests/support/EventLoop.h"

namespace acquisitiontest {

// The engine's answers: emission follows the switch, floors and status reads are numbers.
inline std::optional<QString> EngineAnswer(bool& emission, const QString& command) {
    if (command.startsWith("SET Emission ")) {
        emission = !command.endsWith(" 0");
        return QStringLiteral("OK");
    }
    if (command == "READ emission")
        return emission ? QStringLiteral("ON 2.0 1") : QStringLiteral("OFF 0 1");
    if (command == "READ FIL_MONITOR")
        return emission ? QStringLiteral("2.0") : QStringLiteral("0");
    if (command == "READ TEMP")
        return QStringLiteral("25.0");
    if (command == "READ RF_TEMP")
        return QStringLiteral("35.0 1");
    if (command == "READ FLOORS")
        return QStringLiteral("2.5E-13 1.0E-5 3");
    if (command == "READ ID")
        return QStringLiteral("VX200-0427");
    if (command == "READ SOFTVER")
        return QStringLiteral("Vexo server 2.1\r\nhead:7");
    return QStringLiteral("OK");
}

template <typename TConnector>
struct TSettingsRig {
    clienttest::TScriptedInstrument instrument;
    TConnector connector;
    TxmlDocument document;
    TDefaultSettings defaults;
    bool emission = false;

    explicit TSettingsRig(bool loadSettings = true) {
        connector.AutoSeize = true;
        connector.SetInstrument(&instrument);
        instrument.Responder = [this](const QString& command) { return EngineAnswer(emission, command); };
        if (!loadSettings)
            return;
        document.Load(QDir(qEnvironmentVariable("SORELL_SOURCE_DIR"))
                          .filePath("tests/client/fixtures/settings-full.xml"));
        if (!LoadInstrumentSettingsLists(document, instrument, defaults))
            throw Exception("the settings fixture did not load");
        instrument.Load(document.Root()->NodeByName("Instrument"));
        SelectDefaultSettings(connector, defaults);
    }
    ~TSettingsRig() { connector.SetInstrument(nullptr); }

    // Lets the queued commands go out and be answered; returns the texts sent meanwhile.
    QStringList Settle(qsizetype from = 0) {
        testsupport::WaitUntil([this] { return connector.Commands->Count() == 0; });
        return instrument.SentCommands().mid(from);
    }
};

}  // namespace acquisitiontest
