// Measurements end to end: the engine against the simulated head over loopback TCP, from the
// connect sequence and the RF test to a full analogue scan over the simulated residual gas, a
// leak scan stopped by the operator, noise floors and the hot-head guard.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "engine/HeadLinkCycle.h"
#include "engine/NoiseFloors.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/NumberText.h"
#include "tests/engine/MeasureSupport.h"
#include "tests/support/EventLoop.h"
#include "tools/headsim/HeadSimulator.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

struct TPoint {
    double Mass;
    double Value;
};

class MeasureE2E : public ::testing::Test {
protected:
    void SetUp() override {
        Sim = std::make_unique<headsim::HeadSimulator>(3);
        ASSERT_TRUE(Sim->ListenTcp(0)) << Sim->ErrorString().toStdString();
        Engine = std::make_unique<TVexoConnection>();
        Engine->OnResponse = [this](const QString& response) { Responses.append(response); };
        Engine->Host = QStringLiteral("127.0.0.1");
        Engine->Port = Sim->TcpPort();
        Engine->ConnectInstrument(true);
        ASSERT_TRUE(Engine->InstrumentConnected());
        ASSERT_TRUE(WaitIdle());
        Responses.clear();
    }

    void TearDown() override {
        Engine.reset();
        Sim.reset();
    }

    bool WaitIdle() {
        return testsupport::WaitUntil([&] { return !Engine->InCommand && Engine->Commands().Count() == 0; },
                                      20s);
    }
    QStringList Lines() const { return ReplyLines(Responses); }
    QString Ask(int Id, const QString& Text) {
        const auto before = Lines().size();
        Engine->ClientCommand(QStringLiteral("%1:%2").arg(Id).arg(Text));
        if (!testsupport::WaitUntil([&] { return Lines().size() > before; }, 60s)) {
            return {};
        }
        return Lines().at(before);
    }
    bool WaitForLine(const QString& Line) {
        return testsupport::WaitUntil([&] { return Lines().contains(Line); }, 60s);
    }
    void EmissionOn() {
        ASSERT_EQ(Ask(1, QStringLiteral("SET RF_FREQ 2.1288")), QStringLiteral("1:OK"));
        ASSERT_EQ(Ask(2, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("2:OK"));
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(Sim->State().EmissionOn);
        ASSERT_EQ(Engine->Head.RFTestStatus, rstsOK);
        Responses.clear();
    }
    // The values of the reading lines with this identifier, in order.
    QList<double> Readings(int Id) const {
        QList<double> values;
        const QString prefix = QStringLiteral("%1:").arg(Id);
        for (const QString& line : Lines()) {
            double value = 0;
            if (line.startsWith(prefix) && TryStrToFloat(line.mid(prefix.size()), value)) {
                values.append(value);
            }
        }
        return values;
    }

    THeadlessUiHooks Ui;
    TScopedUiHooks UiScope{Ui};
    std::unique_ptr<headsim::HeadSimulator> Sim;
    std::unique_ptr<TVexoConnection> Engine;
    QStringList Responses;
};

TEST_F(MeasureE2E, AScanOverTheResidualGasFindsItsPeaksInOrder) {
    EmissionOn();
    Engine->ClientCommand(QStringLiteral("5:ASCAN 1 50 0.1 10"));
    ASSERT_TRUE(WaitForLine(QStringLiteral("5:Finished")));
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(Lines().first(), QStringLiteral("5:OK, starting scan"));
    const QList<double> values = Readings(5);
    ASSERT_EQ(values.size(), 491);
    // Each block carries as many readings as the buffer size says, the last one the rest.
    for (int i = 1; i < Responses.size() - 1; ++i) {
        const auto lines = Responses.at(i).count(QChar(0x03));
        EXPECT_EQ(lines, i == Responses.size() - 2 ? 1 : 10) << "block " << i;
    }

    // The three strongest lines of the simulated gas: water, nitrogen with carbon monoxide,
    // hydrogen; each peak's top within a tenth of a mass unit of its mass.
    QList<TPoint> points;
    for (int i = 0; i < values.size(); ++i) {
        points.append({1 + i * 0.1, values.at(i)});
    }
    const double baseline = points.at(static_cast<int>((10.0 - 1) / 0.1)).Value;  // nothing at 10 amu
    const auto top = [&](double From, double To) {
        TPoint best{0, -1e300};
        for (const TPoint& p : points) {
            if (p.Mass >= From && p.Mass <= To && p.Value > best.Value) {
                best = p;
            }
        }
        return best;
    };
    const TPoint water = top(16.5, 19.5);
    const TPoint nitrogen = top(26.5, 29.5);
    const TPoint hydrogen = top(1.5, 2.5);
    EXPECT_NEAR(water.Mass, 18, 0.11);
    EXPECT_NEAR(nitrogen.Mass, 28, 0.11);
    EXPECT_NEAR(hydrogen.Mass, 2, 0.11);
    EXPECT_GT(water.Value, nitrogen.Value);
    EXPECT_GT(nitrogen.Value, hydrogen.Value);
    EXPECT_GT(hydrogen.Value - baseline, 500);
    // Between the peaks the signal is back at the baseline.
    EXPECT_LT(std::abs(top(23.5, 24.5).Value - baseline), 200);
    EXPECT_LT(std::abs(top(35.5, 36.5).Value - baseline), 200);
}

TEST_F(MeasureE2E, ALeakScanRunsUntilStopAndStopsCleanly) {
    EmissionOn();
    Engine->ClientCommand(QStringLiteral("6:ASCAN 18 18 0 0"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Readings(6).size() >= 25; }, 20s));
    EXPECT_EQ(Ask(7, QStringLiteral("STOP")), QStringLiteral("7:OK"));
    ASSERT_TRUE(WaitIdle());
    const int count = static_cast<int>(Readings(6).size());
    testsupport::ProcessEventsFor(100ms);
    EXPECT_EQ(Readings(6).size(), count);
    EXPECT_FALSE(Lines().contains(QStringLiteral("6:Finished")));
    // The filter stayed on the water peak: one tuning for the whole scan.
    const QList<double> values = Readings(6);
    const double low = *std::min_element(values.begin(), values.end());
    const double high = *std::max_element(values.begin(), values.end());
    EXPECT_LT(high - low, 0.1 * (high - 8388608));
    // The engine takes the next command as usual.
    EXPECT_EQ(Ask(8, QStringLiteral("READ TEMP")), QStringLiteral("8:32.5"));
}

TEST_F(MeasureE2E, ReadFloorsMeasuresOnceThenAnswersFromTheCache) {
    Sim->ClearRequests();
    const QString first = Ask(3, QStringLiteral("READ FLOORS"));
    ASSERT_TRUE(first.startsWith(QStringLiteral("3:"))) << first.toStdString();
    EXPECT_FALSE(first.contains(u'!'));
    EXPECT_GE(Sim->RequestCount(vexo::opReadADC), 10);
    EXPECT_EQ(Engine->NoiseFloors().Count(), 1);
    ASSERT_TRUE(WaitIdle());

    Sim->ClearRequests();
    EXPECT_EQ(Ask(4, QStringLiteral("READ FLOORS")), QStringLiteral("4") + first.mid(1));
    EXPECT_TRUE(Sim->Requests().isEmpty());
    // A new gain needs a floor of its own.
    ASSERT_EQ(Ask(5, QStringLiteral("SET AMP_GAIN 1G")), QStringLiteral("5:OK"));
    EXPECT_TRUE(Ask(6, QStringLiteral("READ FLOORS")).startsWith(QStringLiteral("6:")));
    EXPECT_EQ(Engine->NoiseFloors().Count(), 2);
}

TEST_F(MeasureE2E, AHotHeadKeepsTheEmissionOff) {
    Sim->State().TemperatureC = 60;
    Sim->ClearRequests();
    EXPECT_EQ(Ask(1, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("1:!High temperature"));
    EXPECT_EQ(Sim->RequestCount(vexo::opSetEmission), 0);
    EXPECT_FALSE(Sim->State().EmissionOn);
    EXPECT_FALSE(Engine->EmissionIsOn());
}

TEST_F(MeasureE2E, AFaultyRFStageKeepsTheEmissionOff) {
    Sim->State().RFFault = true;
    ASSERT_EQ(Ask(1, QStringLiteral("SET RF_FREQ 2.1288")), QStringLiteral("1:OK"));
    EXPECT_EQ(Ask(2, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("2:!RF test failed at 2.13Hz"));
    EXPECT_FALSE(Sim->State().EmissionOn);
    EXPECT_EQ(Engine->Head.RFTestStatus, rstsFailed);
}

}  // namespace
}  // namespace enginetest
