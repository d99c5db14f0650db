// The client instrument over the engine in-process, where it meets a USB head: every command
// still reaches the engine, and the head's reports and removal reach the client.
#include "app/core/SorellInstrument.h"

#include <bit>
#include <chrono>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "client/SettingsDocument.h"
#include "client/vexoClient.h"
#include "client/vexoClientUSB.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/Settings.h"
#include "foundation/xmlDocument.h"
#include "link/BinaryProtocol.h"
#include "link/kzHID.h"
#include "tests/client/ScriptedInstrument.h"
#include "tests/link/FakeHid.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReplyRecorder.h"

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
    QFile file(instrument.LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

}  // namespace

TEST_F(SorellInstrumentTest, ATextWithoutBinaryWordsStillGoesToTheEngineOfAUSBHead) {
    Instrument.Values().SetName("USB free text");
    // A USB head in the binary value protocol, without the link's own status reads.
    Instrument.Values().SetUSB(true);
    Instrument.Values().SetBinaryProtocol(true);
    Instrument.SetConnected(true);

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
    Instrument.Values().SetUSB(true);
    Instrument.Connect();
    THIDDevices& heads = HIDDevices();
    EXPECT_TRUE(heads.OnData);
    EXPECT_TRUE(heads.OnDisconnected);
}

namespace {

using namespace std::chrono_literals;

// A USB head on the scripted HID backend: it gathers each message from the output reports it is
// written, keeps it, and answers as the head would: the values a read asks for, "OK" to the rest.
class TFakeUSBHead {
public:
    struct TMessage {
        int Id = 0;
        int Verb = 0;
        int Parameter = 0;
        QByteArray Body;  // unescaped
    };

    static constexpr const char* Serial = "VX200-0427";
    static constexpr const char* Path = "/dev/hidraw7";

    TFakeUSBHead() {
        Machine->Attached = {hidtest::Head(Path, QStringLiteral("Vexo Head"), Serial)};
        Machine->Answer = [this](const QString&, const QByteArray& report) { return Take(report); };
        List = std::make_unique<THIDDevices>(std::make_unique<hidtest::FakeBackend>(Machine), false);
    }

    // What the head has taken so far, in order.
    std::vector<TMessage> Messages() {
        const std::lock_guard lock(Machine->Lock);
        return FMessages;
    }
    std::vector<QByteArray> Reports() {
        const std::lock_guard lock(Machine->Lock);
        return Machine->Written[Path];
    }
    QStringList ParameterNames() {
        QStringList names;
        for (const TMessage& message : Messages())
            names << (message.Parameter > 0
                          ? QString::fromLatin1(binaryprotocol::ParameterNames()[message.Parameter - 1])
                          : QString());
        return names;
    }

    std::shared_ptr<hidtest::FakeMachine> Machine = std::make_shared<hidtest::FakeMachine>();
    std::unique_ptr<THIDDevices> List;

private:
    static QByteArray Single(float value) {
        const quint32 bits = std::bit_cast<quint32>(value);
        QByteArray bytes(1, char(binaryprotocol::vtSingle));
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((bits >> shift) & 0xFF));
        return bytes;
    }
    static QByteArray Text(const char* text) {
        return char(binaryprotocol::vtText) + QByteArray(text) + '\0';
    }

    // The values of the answer to a read of this parameter.
    static QByteArray ValuesFor(const QString& name) {
        if (name == "SOFTVER")
            return Text("1.0\r\nUSB head:5");
        if (name == "ID")
            return Text(Serial);
        if (name == "TEMP")
            return Single(24.5f);
        if (name == "RF_TEMP")
            return Single(30.5f) + QByteArray("\x03\x01", 2);
        if (name == "EMISSION")
            return QByteArray("\x04\x00\x06", 3) + Single(1.5f) + QByteArray("\x03\x01", 2);  // ON
        if (name == "FIL_MONITOR")
            return Single(1.75f);
        if (name == "FLOORS")
            return Single(1e-12f) + Single(1e-5f) + Single(3);
        if (name == "ELECTROMETER")
            return Single(2.5e-9f);
        return {};
    }

    static QByteArray Escaped(const QByteArray& body) {
        QByteArray out(1, '\x02');
        for (const char b : body) {
            if (b == '\x02' || b == '\x03' || b == '\x1B')
                out.append('\x1B').append(char(b == '\x02' ? 0x1C : b == '\x03' ? 0x1D : 0x1E));
            else
                out.append(b);
        }
        return out.append('\x03');
    }

    // Called under the machine's lock.
    std::vector<QByteArray> Take(const QByteArray& report) {
        FGathered += report.mid(1);
        const qsizetype etx = FGathered.indexOf('\x03');
        if (etx < 0)
            return {};
        // A message starts a report of its own: what follows its ETX is padding.
        const QByteArray wire = FGathered.mid(1, etx - 1);
        FGathered.clear();
        QByteArray body;
        for (qsizetype i = 0; i < wire.size(); ++i) {
            char b = wire[i];
            if (b == '\x1B' && i + 1 < wire.size()) {
                const char code = wire[++i];
                b = code == 0x1C ? '\x02' : code == 0x1D ? '\x03' : '\x1B';
            }
            body.append(b);
        }
        TMessage message;
        message.Body = body;
        message.Id = quint8(body[0]);
        message.Verb = quint8(body[1]) << 8 | quint8(body[2]);
        message.Parameter = quint8(body[3]) << 8 | quint8(body[4]);
        FMessages.push_back(message);
        const QString name =
            message.Parameter > 0
                ? QString::fromLatin1(binaryprotocol::ParameterNames()[message.Parameter - 1])
                : QString();
        const bool read = message.Verb == 1;
        QByteArray answer = Escaped(QByteArray(1, body[0]) + '\0' + (read ? ValuesFor(name) : QByteArray()));
        answer.append(QByteArray(THIDDevices::ReportDataSize - answer.size(), '\0'));
        return {answer};
    }

    QByteArray FGathered;
    std::vector<TMessage> FMessages;
};

// The program's instrument on a USB head: every command goes to the head in the binary value
// protocol, and the head's answers complete them. The engine sees every text as well; its own
// answers are not what this is about, so they go nowhere.
class USBHeadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine.OnResponse = nullptr;
        Instrument.USBHeadList = Head.List.get();
        Instrument.Values().SetUSB(true);
        Instrument.Values().SetSerial_Number(TFakeUSBHead::Serial);
        SetVexoInstrument(&Instrument);
        Connector.AutoSeize = true;
        Connector.SetInstrument(&Instrument);
    }
    void TearDown() override {
        Connector.SetInstrument(nullptr);
        SetVexoInstrument(nullptr);
    }

    // Nothing queued or in flight, the instrument's own status reads included.
    bool Drained() {
        return testsupport::WaitUntil(
            [this] { return Instrument.SeizeList().Count() == 0 && !Instrument.Busy(); }, 20s);
    }

    THeadlessUiHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    TFakeUSBHead Head;
    TVexoConnection Engine;
    TSorellInstrument Instrument{Engine};
    TReplyRecorder Connector;
};

QByteArray ReportData(const std::vector<QByteArray>& reports, size_t from) {
    QByteArray data;
    for (size_t i = from; i < reports.size(); ++i)
        data += reports[i].mid(1);
    return data;
}

}  // namespace

TEST_F(USBHeadTest, ALongCommandReachesTheHeadUnwrappedInReportsOfSixtyFourBytes) {
    const QString alignment =
        QStringLiteral("SET DAC_ALIGNMENT 1.0 100.0 200.0 2.0 150.0 250.0 3.0 200.0 300.0 4.0 250.0 350.0");
    ASSERT_GT(alignment.size(), 64) << "sent wrapped";
    Instrument.Connect();
    ASSERT_TRUE(Drained()) << TReplyRecorder::Describe(Connector.Replies);
    const size_t before = Head.Reports().size();

    Connector.SendCommand(alignment, 30);
    ASSERT_TRUE(Drained());
    ASSERT_FALSE(Connector.Replies.isEmpty());
    EXPECT_EQ(Connector.Replies.last().Contents, alignment);
    EXPECT_TRUE(Connector.Replies.last().OK) << Connector.Replies.last().Response.toStdString();

    const std::vector<QByteArray> reports = Head.Reports();
    ASSERT_EQ(reports.size() - before, 2u) << "12 singles and the header escape to 70 bytes";
    for (size_t i = before; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].size(), THIDDevices::OutputReportLength);
        EXPECT_EQ(reports[i][0], '\0') << "report identifier";
    }
    const QByteArray expected = TextToBinary(QString::number(Instrument.LastCommandID()) + u':' + alignment);
    const QByteArray data = ReportData(reports, before);
    EXPECT_EQ(data.left(expected.size()).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(data.mid(expected.size()), QByteArray(2 * THIDDevices::ReportDataSize - expected.size(), '\0'));
    const TFakeUSBHead::TMessage taken = Head.Messages().back();
    EXPECT_EQ(taken.Verb, 2) << "SET";
    EXPECT_EQ(taken.Parameter, 57) << "DAC_ALIGNMENT";
    EXPECT_EQ(taken.Body.mid(5, 5).toHex(' '), "05 3f 80 00 00") << "1.0 as the first value";
}

TEST_F(USBHeadTest, TheSettingsTransferReachesTheHeadWhole) {
    TxmlDocument document;
    TDefaultSettings defaults;
    document.Load(
        QDir(qEnvironmentVariable("SORELL_SOURCE_DIR")).filePath("tests/client/fixtures/settings-full.xml"));
    ASSERT_TRUE(LoadInstrumentSettingsLists(document, Instrument, defaults));
    Instrument.Load(document.Root()->NodeByName("Instrument"));
    SelectDefaultSettings(Connector, defaults);
    ASSERT_NE(Connector.RFSettings(), nullptr);
    // A gain alignment in the DSP form has words ("F", "T1200") the binary value protocol has no
    // code for; such a table is the engine's alone.
    Connector.RFSettings()->GainAlignment.clear();

    Connector.TransferSettings();
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(Connector.Failures().isEmpty()) << TReplyRecorder::Describe(Connector.Failures());
    ASSERT_FALSE(Connector.Replies.isEmpty());
    EXPECT_EQ(Connector.Replies.last().Contents, "READ FIL_MONITOR")
        << TReplyRecorder::Describe(Connector.Replies);
    EXPECT_TRUE(Instrument.EmissionIsOn());
    EXPECT_TRUE(Instrument.InstrumentStatusOK());
    EXPECT_DOUBLE_EQ(Instrument.EmissionCurrent(), 1.75);

    // Every command went to the head, the long alignment tables among them.
    const QStringList names = Head.ParameterNames();
    for (const char* name : {"ECU_RESOLUTION", "DAC_ALIGNMENT", "GAIN_ALIGNMENT", "PRESSURE_ALIGNMENT", "TGD",
                             "AMP_GAIN", "SEM_VOLTAGE", "EMISSION", "FOCUS", "SOURCE_VOLTAGE", "FIL_MONITOR"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name << "\n"
                                                               << names.join(' ').toStdString();
    for (const TFakeUSBHead::TMessage& message : Head.Messages()) {
        if (message.Parameter != 57)  // DAC_ALIGNMENT
            continue;
        // 6 rows of the low range and 8 of the full range, three singles each, the segments
        // parted by the keyword "===".
        const QByteArray values = message.Body.mid(5);
        EXPECT_EQ(values.size(), 14 * 3 * 5 + 3);
        EXPECT_EQ(values.mid(6 * 3 * 5, 3).toHex(' '), "04 10 00") << "the segment separator";
    }
}
