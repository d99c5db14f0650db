// The READ family: the request each sends, how each reply is decoded (missing bytes read as
// zeros), what is kept from the replies, and what is answered without the head.
#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "foundation/FileUtils.h"
#include "tests/engine/EngineRig.h"

namespace enginetest {
namespace {

// One row of the table: the protocol the rig connects with, the command text, the payload expected
// as the last request, the bytes the head answers with, and the full answer the client should get.
struct TReadCase {
    int Protocol;
    const char* Text;
    const char* Request;  // the payload sent; nullptr: the head is not asked
    // An empty array scripts a reply with no data, so the decoder fills every field with zeros, as
    // in READ EMISSION giving "OFF -5.4613 0" or READ INTERLOCK giving "0".
    QByteArray Reply;
    // Every case asks with request id 1, so each expected answer starts with "1:".
    const char* Expected;
};

TEST(ReadCommands, DecodeEachReplyLayout) {
    // Rows with a nullptr request are answered without the head: READ STREAMS_PUMPS on protocol 7,
    // READ RF_TEMP on protocol 6, READ TP, READ DACS and an unknown command. The same text can
    // decode differently by protocol, e.g. READ EMISSION on protocol 0 always ends in 0.
    const TReadCase cases[] = {
        {8, "READ TEMP", "01 00 61", Hex("90 81"), "1:-25"},
        {8, "READ TEMP", "01 00 61", Hex("20 01"), "1:18"},
        {8, "READ TEMP", "01 00 61", Hex("08"), "1:0.5"},
        {0, "READ EMISSION", "01 00 06 03", Hex("75 09"), "1:ON 0.9947 0"},
        {0, "READ EMMISSION", "01 00 06 03", Hex("00 08"), "1:OFF 0.0000 0"},
        {0, "READ EMISSION", "01 00 06 03", {}, "1:OFF -5.4613 0"},
        {8, "READ DATE", "01 00 A0", Hex("24 12 31"), "1:31/12/2024"},
        {8, "READ TIME", "01 00 A2", Hex("23 59 07"), "1:23:59:7"},
        {8, "READ TIME", "01 00 A2", Hex("23"), "1:23:0:0"},
        {8, "READ STREAMS_PUMPS", "01 00 68", Hex("21"), "1:00000010 00000001"},
        {7, "READ STREAMS_PUMPS", nullptr, {}, "1:<no data>"},
        {8, "READ 3REGISTERS 4", "01 00 24 04", Hex("01 02"), "1:!Not enough data in respose!"},
        {8, "READ 3REGISTERS 4", "01 00 24 04", Hex("01 02 FF"), "1:1 2 255"},
        {8, "READ INTERLOCK", "01 00 19", Hex("01"), "1:1"},
        {8, "READ INTERLOCK", "01 00 19", QByteArray("1"), "1:1"},
        {8, "READ INTERLOCK", "01 00 19", Hex("02"), "1:0"},
        {8, "READ INTERLOCK", "01 00 19", {}, "1:0"},
        {8, "READ FILAMENT", "01 00 11", Hex("02"), "1:2"},
        {8, "READ FILAMENT_TEST 2", "01 00 17 02", Hex("01"), "1:OK"},
        {8, "READ FILAMENT_TEST 2", "01 00 17 02", Hex("00"), "1:failed"},
        {8, "READ REGISTER $10", "01 00 03 10", Hex("2A"), "1:42"},
        {8, "READ ADC_INPUT", "01 00 C1", Hex("05"), "1:5"},
        {8, "READ FIL_MONITOR", "01 00 09", Hex("00 00 00"), "1:-8.0952"},
        {8, "READ FIL_MONITOR", "01 00 09", Hex("FF FF FF"), "1:8.0952"},
        {8, "READ RF_ID", "01 00 70", Hex("52 46 2D 00 01 07"), "1:52462D000107"},
        {8, "READ RF_ID", "01 00 70", Hex("AB"), "1:AB0000000000"},
        {8, "READ ID", "01 00 60", Hex("53 49 4D"), "1:53494D000000"},
        {8, "READ RF_TEMP", "01 00 71", Hex("00 80 07 00 90 07 00 00 00 01"), "1:46.00 1"},
        {8, "READ RF_TEMP", "01 00 71", Hex("00 80 07 00 70 07 00 00 00 00"), "1:44.00 0"},
        {8, "READ RF_TEMP", "01 00 71", Hex("00 80 07 00 70"), "1:!failed"},
        {6, "READ RF_TEMP", nullptr, {}, "1:0.00 1"},
        {8, "READ RF_SOFTVER", "01 00 72", QByteArray("130") + '\0' + "x", "1:130"},
        {8, "READ DEGAS", "01 00 23", QByteArray("1"), "1:1"},
        {8, "READ PING", "01 00 77", {}, "1:OK"},
        {8, "READ TP", nullptr, {}, "1:<no data>"},
        {8, "READ DACS", nullptr, {}, "1:0 0 0 0"},
        {8, "READ NOSUCH", nullptr, {}, "1:!Error: unknown command"},
    };
    for (const TReadCase& c : cases) {
        // Many rows share a command text, so the trace names both text and protocol to tell a
        // failing row apart.
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QString::fromUtf8(c.Text)).arg(c.Protocol).toStdString());
        // A fresh rig per row keeps replies, cached identity and protocol from one row out of the
        // next.
        TEngineRig rig;
        rig.ConnectQuietly(c.Protocol);
        rig.Head->Script(-1, THeadAnswer::WithData(c.Reply));
        EXPECT_EQ(rig.Ask(1, QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected));
        // Only the last payload sent is compared, so any request the command sends before it goes
        // unchecked here.
        if (c.Request) {
            ASSERT_FALSE(rig.Head->Sent().isEmpty());
            EXPECT_EQ(rig.Head->Sent().last(), Hex(c.Request));
        } else {
            // A command answered locally must send nothing at all, not even a request that is
            // later ignored.
            EXPECT_TRUE(rig.Head->Sent().isEmpty());
        }
    }
}

TEST(ReadCommands, RepliesAreKeptWhereTheEngineUsesThem) {
    TEngineRig rig;
    rig.ConnectQuietly(8);
    rig.Head->Script(-1, THeadAnswer::WithData(Hex("90 81")));
    rig.Ask(1, QStringLiteral("READ TEMP"));
    EXPECT_DOUBLE_EQ(rig.Engine->Head.Temperature, -25.0);
    // Only checked as positive: the reply stamps a time, whatever its value.
    EXPECT_GT(rig.Engine->Head.TemperatureTime, 0);

    // The last byte 01 is what makes RFTempLocked true, as the table's row ending in 00 answers
    // "44.00 0".
    rig.Head->Script(-1, THeadAnswer::WithData(Hex("00 80 07 00 90 07 00 00 00 01")));
    rig.Ask(2, QStringLiteral("READ RF_TEMP"));
    EXPECT_DOUBLE_EQ(rig.Engine->Head.RFTemperature, 46.0);
    EXPECT_DOUBLE_EQ(rig.Engine->Head.RFTargetTemperature, 45.0);
    EXPECT_TRUE(rig.Engine->Head.RFTempLocked);

    // Seven bytes are sent: Serial keeps the hex of the first six only, while RawID keeps all
    // seven.
    rig.Head->Script(-1, THeadAnswer::WithData(Hex("53 49 4D 30 30 31 99")));
    rig.Ask(3, QStringLiteral("READ ID"));
    EXPECT_EQ(rig.Engine->Config.Serial, QStringLiteral("53494D303031"));
    EXPECT_EQ(rig.Engine->Head.RawID, Hex("53 49 4D 30 30 31 99"));

    // The reply stops at the NUL; a version this short is still stored and answered, and it also
    // raises the one error checked below.
    rig.Head->Script(-1, THeadAnswer::WithData(QByteArray("X") + '\0'));
    EXPECT_EQ(rig.Ask(4, QStringLiteral("READ RF_SOFTVER")), QStringLiteral("4:X"));
    EXPECT_EQ(rig.Engine->Head.RF_SoftwareVersion, QStringLiteral("X"));
    EXPECT_EQ(rig.Errors(), (QStringList{"Bad RF software version!"}));
}

// READ SOFTVER answers the program's own file version, a CRLF, then the head's text up to its NUL;
// the number after the colon becomes Head.Protocol, so "VXH 2.4:7" gives 7.
TEST(ReadCommands, VersionReplySetsTheProtocol) {
    TEngineRig rig;
    rig.ConnectQuietly(0);
    rig.Head->Script(-1, THeadAnswer::WithData(QByteArray("VXH 2.4:7") + '\0' + "rest"));
    EXPECT_EQ(rig.Ask(1, QStringLiteral("READ SOFTVER")),
              QStringLiteral("1:") + FileVersionText() + "\r\nVXH 2.4:7");
    EXPECT_EQ(rig.Engine->Head.Protocol, 7);
    EXPECT_EQ(rig.Engine->Head.RawVersion, QByteArray("VXH 2.4:7"));

    // A protocol that is not a number leaves the one known.
    rig.Engine->Head.RawVersion.clear();
    rig.Head->Script(-1, THeadAnswer::WithData(QByteArray("VXH:x")));
    rig.Ask(2, QStringLiteral("READ SOFTVER"));
    EXPECT_EQ(rig.Engine->Head.Protocol, 7);
}

// ID and version are cached for the connection, so repeated asks send each opcode once.
TEST(ReadCommands, IdentityAndVersionAreAskedOncePerConnection) {
    TEngineRig rig;
    rig.ConnectQuietly(8);
    rig.Head->SetReply(vexo::opReadID, Hex("53 49 4D 30 30 31"));
    rig.Head->SetReply(vexo::opReadVersion, QByteArray("VXH:8"));
    // SOFTVER uses ids 11 and 12 so its answers never share an id with the READ ID answers 1 and
    // 2.
    for (int id = 1; id <= 2; ++id) {
        EXPECT_EQ(rig.Ask(id, QStringLiteral("READ ID")), QStringLiteral("%1:53494D303031").arg(id));
        EXPECT_TRUE(rig.Ask(10 + id, QStringLiteral("READ SOFTVER")).endsWith(QLatin1String("VXH:8")));
    }
    EXPECT_EQ(rig.Head->SentCount(vexo::opReadID), 1);
    EXPECT_EQ(rig.Head->SentCount(vexo::opReadVersion), 1);
    // A new connection asks again.
    rig.Engine->DisconnectInstrument(false);
    rig.ConnectQuietly(8);
    rig.Ask(3, QStringLiteral("READ ID"));
    EXPECT_EQ(rig.Head->SentCount(vexo::opReadID), 2);
}

// From protocol 1 the filament value is read before the emission and ends the answer ("2"), where
// protocol 0 answers 0.
TEST(ReadCommands, EmissionReadsTheFilamentFirstFromProtocolOne) {
    TEngineRig rig;
    rig.ConnectQuietly(1);
    rig.Head->SetReply(vexo::opReadFilament, Hex("02"));
    rig.Head->SetReply(vexo::opReadEmission, Hex("75 09"));
    // The reply "75 09" is read low byte first as 2421, which counts as ON; "74 09" is 2420 and
    // does not.
    EXPECT_EQ(rig.Ask(1, QStringLiteral("READ EMISSION")), QStringLiteral("1:ON 0.9947 2"));
    EXPECT_EQ(rig.Head->SentOpcodes(), (QList<int>{vexo::opReadFilament, vexo::opReadEmission}));
    EXPECT_TRUE(rig.Engine->EmissionIsOn());

    // Set to OK beforehand so the test can see that an OFF reading resets it to unknown.
    rig.Engine->Head.RFTestStatus = rstsOK;
    rig.Head->SetReply(vexo::opReadEmission, Hex("74 09"));  // 2420: not above
    EXPECT_EQ(rig.Ask(2, QStringLiteral("READ EMISSION")), QStringLiteral("2:OFF 0.9920 2"));
    EXPECT_FALSE(rig.Engine->EmissionIsOn());
    EXPECT_EQ(rig.Engine->Head.RFTestStatus, rstsUnknown);
}

// A client's READ TEMP writes no log line, while the same command queued by the engine itself logs
// "ECU Internal Temp 18".
TEST(ReadCommands, EngineGeneratedReadsAreLoggedClientReadsAreNot) {
    TEngineRig rig;
    rig.ConnectQuietly(8);
    rig.Head->SetReply(vexo::opReadTemp, Hex("20 01"));
    rig.Ask(1, QStringLiteral("READ TEMP"));
    EXPECT_FALSE(rig.LogContains(QStringLiteral("ECU Internal Temp")));
    // Queued through Commands() and run with ProcessNextCommand, the read counts as generated by
    // the engine; WaitIdle must succeed before the log is checked.
    rig.Engine->Commands().AddCommand(QStringLiteral("READ TEMP"));
    rig.Engine->ProcessNextCommand();
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.LogContains(QStringLiteral("ECU Internal Temp 18")));
}

}  // namespace
}  // namespace enginetest
