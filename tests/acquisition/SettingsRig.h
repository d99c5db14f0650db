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

using clienttest::EngineAnswer;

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
