// The analogue scan against a scripted head whose reading follows its RF word: the points
// measured and their order, the blocks the buffer size makes, the leak scan until STOP,
// descending scans; and the head tests: the RF test's verdicts and the filament monitor read
// through the ADC.
#include <memory>

#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "foundation/DelphiFormat.h"
#include "tests/engine/MeasureSupport.h"
#include "tests/support/EventLoop.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

// A head whose every conversion reads ten times the RF word it is tuned to: with the SEM on
// (no inversion) and 300 RF counts per amu, a point at mass m reads 3000 m. ReadSetDacs reads
// at the old words and then takes the new ones, as the head does.
class TSpectrumHead : public TTestHead {
public:
    void Send(TVexoCommand& Command) override {
        const QByteArray& payload = Command.SendPacket;
        const int opcode = payload.size() > 2 ? static_cast<quint8>(payload.at(2)) : -1;
        const quint32 before = Rf * 10;
        if (opcode == vexo::opReadSetDacs && ShortReadAndSet > 0) {
            // A reply without its conversion, and the request not carried out.
            --ShortReadAndSet;
            Script(vexo::opReadSetDacs, THeadAnswer::WithData(Hex("00 01")));
            TTestHead::Send(Command);
            return;
        }
        if ((opcode == vexo::opSetAllDacs || opcode == vexo::opReadSetDacs) && payload.size() >= 11) {
            Rf = (static_cast<quint8>(payload.at(9)) << 8) | static_cast<quint8>(payload.at(10));
            Tuned.append(Rf / 300.0);
        }
        SetReply(vexo::opReadADC, Conversion(Rf * 10));
        SetReply(vexo::opReadSetDacs, Conversion(before));
        TTestHead::Send(Command);
    }

    quint32 Rf = 0;
    QList<double> Tuned;      // the masses the head was tuned to, in order
    int ShortReadAndSet = 0;  // read-and-set requests still to be answered without a conversion
};

class Scans : public ::testing::Test {
protected:
    Scans() {
        auto head = std::make_unique<TSpectrumHead>();
        Head = head.get();
        Engine = std::make_unique<TVexoConnection>(nullptr, std::move(head));
        Engine->OnResponse = [this](const QString& response) { Responses.append(response); };
        Engine->PlainSleep = [](int) {};
        Engine->UseRFTest = false;
        Engine->ConnectInstrument(false);
        Engine->Head.Protocol = 8;
        Engine->Readings().ADCInput = 0;
        Engine->Readings().TempAutoSettleCount = 0;
        Engine->Head.SemActive = true;
    }

    void Send(int Id, const QString& Text) {
        Engine->ClientCommand(QStringLiteral("%1:%2").arg(Id).arg(Text));
    }
    QStringList Lines() const { return ReplyLines(Responses); }
    bool WaitForLine(const QString& Line) {
        return testsupport::WaitUntil([&] { return Lines().contains(Line); }, 10s);
    }
    bool WaitIdle() {
        return testsupport::WaitUntil([&] { return !Engine->InCommand && Engine->Commands().Count() == 0; },
                                      10s);
    }
    static QString Reading(int Id, double Mass) {
        return QStringLiteral("%1:").arg(Id) + Format(QStringLiteral("%0.16e"), {Mass * 3000});
    }

    TSpectrumHead* Head;
    std::unique_ptr<TVexoConnection> Engine;
    QStringList Responses;
};

TEST_F(Scans, EachPointIsMeasuredInOrderAndSentAtOnce) {
    Send(1, QStringLiteral("ASCAN 1 3 1 0"));
    ASSERT_TRUE(WaitForLine(QStringLiteral("1:Finished")));
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("1:OK, starting scan"), Reading(1, 1), Reading(1, 2),
                                    Reading(1, 3), QStringLiteral("1:Finished")}));
    // One response per reading: the buffer size 0 sends each at once.
    EXPECT_EQ(Responses.size(), 5);
    ASSERT_TRUE(WaitIdle());
    // Settled at the start, point by point while settling, then read-and-set onwards: the
    // last request reads at 3 and moves on to 4.
    EXPECT_EQ(Head->Tuned, (QList<double>{1, 2, 3, 4}));
    EXPECT_EQ(Head->SentCount(vexo::opReadSetDacs), 2);
}

TEST_F(Scans, AReadAndSetReplyWithoutAConversionIsSentAgain) {
    Head->ShortReadAndSet = 1;
    Send(1, QStringLiteral("ASCAN 1 5 1 0"));
    ASSERT_TRUE(WaitForLine(QStringLiteral("1:Finished")));
    EXPECT_EQ(Lines(),
              (QStringList{QStringLiteral("1:OK, starting scan"), Reading(1, 1), Reading(1, 2), Reading(1, 3),
                           Reading(1, 4), Reading(1, 5), QStringLiteral("1:Finished")}));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Head->Tuned, (QList<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Head->SentCount(vexo::opReadSetDacs), 4 + 1);
}

TEST_F(Scans, ReadingsGoOutInBlocksOfTheBufferSize) {
    Send(7, QStringLiteral("ASCAN 1 5 1 2"));
    ASSERT_TRUE(WaitForLine(QStringLiteral("7:Finished")));
    QList<int> blockSizes;
    for (const QString& response : Responses) {
        blockSizes.append(static_cast<int>(response.count(QChar(0x03))));
    }
    // The start reply, blocks of 2, 2 and the last reading, then "Finished".
    EXPECT_EQ(blockSizes, (QList<int>{1, 2, 2, 1, 1}));
    EXPECT_EQ(Lines().mid(1, 5),
              (QStringList{Reading(7, 1), Reading(7, 2), Reading(7, 3), Reading(7, 4), Reading(7, 5)}));
}

TEST_F(Scans, ReadAndSetOnlyWhenNothingSettlesAndItIsAllowed) {
    const struct {
        const char* Name;
        bool ReadAndSet;
        bool AutoSettling;
        TDacMode Mode;
        bool Expected;
    } cases[] = {
        {"allowed", true, false, dmTable, true},
        {"switched off", false, false, dmTable, false},
        {"settling before every result", true, true, dmTable, false},
        {"the head tunes itself", true, false, dmInstrument, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine->Head.UseReadAndSet = c.ReadAndSet;
        Engine->Readings().AutoSettling = c.AutoSettling;
        Engine->MassControl().DacMode = c.Mode;
        Engine->MassControl().LastMass = -1;
        Head->ClearSent();
        Responses.clear();
        Send(2, QStringLiteral("ASCAN 10 14 1"));
        ASSERT_TRUE(WaitForLine(QStringLiteral("2:Finished")));
        EXPECT_EQ(Head->SentCount(vexo::opReadSetDacs) > 0, c.Expected);
        EXPECT_EQ(Lines().size(), 7);
        if (c.Mode != dmInstrument) {
            EXPECT_EQ(Lines().at(5), Reading(2, 14));
        }
    }
}

TEST_F(Scans, ADescendingScanWalksDown) {
    Send(3, QStringLiteral("ASCAN 3 1 1 0"));
    ASSERT_TRUE(WaitForLine(QStringLiteral("3:Finished")));
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("3:OK, starting scan"), Reading(3, 3), Reading(3, 2),
                                    Reading(3, 1), QStringLiteral("3:Finished")}));
}

TEST_F(Scans, ALeakScanReadsOneMassUntilStop) {
    Send(4, QStringLiteral("ASCAN 28 28 0 0"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Lines().size() >= 21; }, 10s));
    Send(5, QStringLiteral("STOP"));
    ASSERT_TRUE(WaitForLine(QStringLiteral("5:OK")));
    ASSERT_TRUE(WaitIdle());
    testsupport::ProcessEventsFor(50ms);
    const QStringList lines = Lines();
    EXPECT_EQ(lines.first(), QStringLiteral("4:OK, starting scan"));
    EXPECT_EQ(lines.last(), QStringLiteral("5:OK"));
    for (const QString& line : lines.mid(1, lines.size() - 2)) {
        EXPECT_EQ(line, Reading(4, 28));
    }
    EXPECT_FALSE(lines.contains(QStringLiteral("4:Finished")));
    // The mass is set once; every point is a reading step alone.
    EXPECT_EQ(Head->Tuned, QList<double>{28});
    EXPECT_EQ(Head->SentCount(vexo::opReadSetDacs), 0);
    EXPECT_FALSE(Engine->Commands().AScanStopped);
    EXPECT_EQ(Engine->Readings().Count, 0);
}

// STOP sent before the engine has taken up the scan it follows (the scan still waits at the top
// of the queue): the scan starts after it and must end at once, not run until another STOP.
TEST_F(Scans, AStopSentBeforeTheScanStartsEndsItAsItStarts) {
    Send(4, QStringLiteral("ASCAN 28 28 0 0"));
    Send(5, QStringLiteral("STOP"));
    ASSERT_TRUE(WaitForLine(QStringLiteral("5:OK")));
    ASSERT_TRUE(WaitIdle());
    testsupport::ProcessEventsFor(50ms);
    // Its start may be answered (the scripted head answers at once), but not one point is.
    const QStringList lines = Lines();
    EXPECT_FALSE(lines.contains(Reading(4, 28)));
    EXPECT_EQ(lines.last(), QStringLiteral("5:OK"));
    EXPECT_FALSE(Engine->Commands().AScanStopped);
    // A scan asked for after the STOP runs as usual.
    Send(6, QStringLiteral("ASCAN 1 2 1 0"));
    ASSERT_TRUE(WaitForLine(QStringLiteral("6:Finished")));
}

TEST_F(Scans, StopEndsARunningScan) {
    // The twentieth read-and-set request stays unanswered: STOP comes while it is out.
    for (int i = 0; i < 19; ++i) {
        Head->Script(vexo::opReadSetDacs, THeadAnswer::WithData(Conversion(3000)));
    }
    Head->Script(vexo::opReadSetDacs, THeadAnswer::Silent());
    Send(6, QStringLiteral("ASCAN 1 50 0.1 0"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Head->SentCount(vexo::opReadSetDacs) == 20; }, 10s));
    Send(8, QStringLiteral("STOP"));
    Head->FireTimeout();
    ASSERT_TRUE(WaitForLine(QStringLiteral("8:OK")));
    ASSERT_TRUE(WaitIdle());
    const QStringList lines = Lines();
    EXPECT_EQ(lines.size(), 1 + 20 + 1);  // started, a line per point before the one cut off, STOP
    EXPECT_FALSE(lines.contains(QStringLiteral("6:Finished")));
    Send(9, QStringLiteral("READ DACS"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Lines().size(), lines.size() + 1);  // nothing more of the scan, only the new reply
}

// ---- The head tests ----

class HeadTests : public ::testing::Test {
protected:
    HeadTests() { MakeQuiet(Rig); }

    TEngineRig Rig;
    TVexoConnection& Engine = *Rig.Engine;
};

TEST_F(HeadTests, TheRFTestJudgesTheLastOfItsTenReadings) {
    const struct {
        double Reading;  // PreviousFinal after the ten readings
        const char* Reply;
        TRFTestStatus Status;
    } cases[] = {
        {11744051, "1:OK", rstsOK},
        {15099493, "1:OK", rstsOK},
        {15099494, "1:!Unexpected RF test reading!", rstsFailed},  // above 90 % of full scale
        {16777215, "1:!Unexpected RF test reading!", rstsFailed},
        {0, "1:!Unexpected RF test reading!", rstsFailed},
        {1, "1:OK", rstsOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reading);
        TEngineRig rig;
        MakeQuiet(rig);
        rig.Engine->Head.RFFrequency = 2.1288;
        // Without the SEM the conversion is inverted.
        rig.Head->SetReply(vexo::opReadADC, Conversion(static_cast<quint32>(16777215 - c.Reading)));
        EXPECT_EQ(rig.Ask(1, QStringLiteral("READ RF_TEST")), QString::fromUtf8(c.Reply));
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_EQ(rig.Engine->Head.RFTestStatus, c.Status);
        EXPECT_EQ(rig.Engine->Readings().ADCInput, 0);
    }
}

TEST_F(HeadTests, TheRFTestSetsTheHeadUpAndPutsTheInputBack) {
    Engine.Head.RFFrequency = 2.1288;
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ RF_TEST")), QStringLiteral("1:OK"));
    ASSERT_TRUE(Rig.WaitIdle());
    QList<QByteArray> settings;
    int readsAtInput1 = 0;
    bool input1 = false;
    for (const QByteArray& request : Rig.Head->Sent()) {
        const int opcode = static_cast<quint8>(request.at(2));
        if (opcode != vexo::opReadADC) {
            settings.append(request);
        }
        if (opcode == vexo::opSetADCInput) {
            input1 = request == Hex("01 00 07 01");
        } else if (opcode == vexo::opReadADC && input1) {
            ++readsAtInput1;
        }
    }
    EXPECT_EQ(settings,
              (QList<QByteArray>{Hex("01 00 50 02 03 00 00"), Hex("01 00 42 00"), Hex("01 00 07 01"),
                                 Hex("01 00 43 07 D0 07 D0 80 00 80 00"), Hex("01 00 25 02 02 07 D0"),
                                 Hex("01 00 21 01"), Hex("01 00 07 00")}));
    EXPECT_EQ(readsAtInput1, 5 + 10);  // the switch's flushing reads, then ten readings
}

TEST_F(HeadTests, WithoutAnRFFrequencyTheTestFailsAtOnce) {
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("READ RF_TEST")), QStringLiteral("1:!RF Frequency not set"));
    EXPECT_EQ(Engine.Head.RFTestStatus, rstsFailed);
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
}

TEST_F(HeadTests, AFrequencySetAfterTheTestFoundNoneLetsItRunAtOnce) {
    Engine.UseRFTest = true;
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("1:!RF test failed at 0.00Hz"));
    EXPECT_TRUE(Rig.Errors().contains(QStringLiteral("!RF Frequency not set")));
    EXPECT_EQ(Engine.Head.RFTestStatus, rstsFailed);

    // The test never read the head, so the ten seconds a failed test waits do not apply.
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("SET RF_FREQ 2.1288")), QStringLiteral("2:OK"));
    Rig.Head->SetReply(vexo::opReadADC, Conversion(16777215 - 11744051));
    EXPECT_EQ(Rig.Ask(3, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("3:OK"));
    EXPECT_EQ(Engine.Head.RFTestStatus, rstsOK);
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetEmission), 1);
}

TEST_F(HeadTests, TheEmissionWaitsForTheRFTest) {
    Engine.UseRFTest = true;
    Engine.Head.RFFrequency = 2.1288;
    Rig.Head->SetReply(vexo::opReadADC, Conversion(0));  // the monitor on the rail
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("1:!RF test failed at 2.13Hz"));
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetEmission), 0);
    EXPECT_TRUE(Rig.Errors().contains(QStringLiteral("!Unexpected RF test reading!")));

    // Within ten seconds of a failure the test is not repeated.
    Rig.Head->ClearSent();
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("2:!RF test failed at 2.13Hz"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetHT), 0);

    Engine.Head.RFTestStatus = rstsUnknown;
    Rig.Head->SetReply(vexo::opReadADC, Conversion(16777215 - 11744051));
    EXPECT_EQ(Rig.Ask(3, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("3:OK"));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opSetEmission), 1);
    EXPECT_EQ(Engine.Head.RFTestStatus, rstsOK);
    EXPECT_TRUE(Engine.EmissionIsOn());
}

TEST_F(HeadTests, OlderHeadsReadTheFilamentMonitorThroughTheAdc) {
    const struct {
        bool Sem;
        quint32 Code;
        const char* Reply;
    } cases[] = {
        {false, 0x000000, "1:-8.0952"},
        {false, 0xFFFFFF, "1:8.0952"},
        {true, 0x000000, "1:-8.0952"},  // the monitor's code means the same with the SEM on
        {false, 0x9E0AD7, "1:1.9000"},  // a filament at 1.9 V
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        TEngineRig rig;
        MakeQuiet(rig);
        rig.Engine->Head.Protocol = 6;
        rig.Engine->Head.CurrentSampleRate = 100;
        rig.Engine->Head.SemActive = c.Sem;
        rig.Head->SetReply(vexo::opReadADC, Conversion(c.Code));
        EXPECT_EQ(rig.Ask(1, QStringLiteral("READ FIL_MONITOR")), QString::fromUtf8(c.Reply));
        ASSERT_TRUE(rig.WaitIdle());
        QList<QByteArray> settings;
        for (const QByteArray& request : rig.Head->Sent()) {
            if (static_cast<quint8>(request.at(2)) != vexo::opReadADC) {
                settings.append(request);
            }
        }
        EXPECT_EQ(settings, (QList<QByteArray>{Hex("01 00 04 08"), Hex("01 00 07 05"), Hex("01 00 07 00"),
                                               Hex("01 00 04 03")}));
        EXPECT_EQ(rig.Head->SentCount(vexo::opReadFilMonitor), 0);
        EXPECT_EQ(rig.Engine->CurrentSampleRate(), 100);
        EXPECT_EQ(rig.Engine->Readings().ADCInput, 0);
    }
}

}  // namespace
}  // namespace enginetest
