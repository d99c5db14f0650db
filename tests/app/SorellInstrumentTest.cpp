// The client instrument over the engine in-process, where it meets a USB head: every command
// still reaches the engine, and the head's reports and removal reach the client.
#include "app/core/SorellInstrument.h"

#include <QFile>

#include <gtest/gtest.h>

#include "client/vexoClient.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/Settings.h"
#include "link/kzHID.h"
#include "tests/client/ScriptedInstrument.h"
#include "tests/support/EventLoop.h"

using clienttest::TRecordingConnector;

namespace {

class SorellInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Instrument.Relay().OnClientLine = [this](const QString& line) { Relayed.append(line); };
        Settings().LogVexo = true;
    }
    void TearDown() override { Settings().LogVexo = false; }

    THeadlessUiHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    TVexoConnection Engine;
    TSorellInstrument Instrument{Engine};
    QStringList Relayed;
};

QString LogText(const TInstrument& instrument) {
    QFile file(instrument.LogFileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

}  // namespace

TEST_F(SorellInstrumentTest, ATextWithoutBinaryWordsStillGoesToTheEngineOfAUSBHead) {
    Instrument.Name = "USB free text";
    // A USB head in the binary value protocol, without the link's own status reads.
    Instrument.USB = true;
    Instrument.BinaryProtocol = true;
    Instrument.FConnected = true;

    TRecordingConnector user(&Instrument);
    const QString freeText = QStringLiteral("TELL ME EVERYTHING");
    EXPECT_NO_THROW(user.SendCommand(freeText, 30));
    EXPECT_TRUE(Instrument.Busy()) << "the command is in flight";
    const QString wireText = Instrument.Relay().LastCommand;
    ASSERT_TRUE(wireText.endsWith(freeText));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Relayed.contains(">>> " + wireText); }));
    EXPECT_EQ(Engine.LastClientCommand, freeText);
    EXPECT_TRUE(LogText(Instrument).contains("*** Exception: Failed to convert to binary: " + wireText));
}

TEST_F(SorellInstrumentTest, ConnectingOverUSBInstallsTheClientsHandlerOnTheHeadList) {
    Instrument.USB = true;
    Instrument.Connect();
    THIDDevices& heads = HIDDevices();
    EXPECT_TRUE(heads.OnData);
    EXPECT_TRUE(heads.OnDisconnected);
}
