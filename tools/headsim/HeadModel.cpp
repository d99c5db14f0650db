#include "tools/headsim/HeadModel.h"

#include <algorithm>
#include <cmath>

#include <QFile>

#include "tools/headsim/HeadSpectrum.h"

namespace headsim {

namespace {

constexpr quint16 SemKey = HeadModel::SemBank * 256 + HeadModel::SemChannel;
// The TGD setting lives in three of the amplifier's registers, as heads before the SetTGD
// opcode had it written: gain * 4 | 0x20, turbo * 32 | decimation high bits, decimation low.
constexpr int TgdRegister = 0x05;
constexpr double NominalEmissionMilliAmps = 2.0;
constexpr double FilamentMonitorVolts = 1.9;
// The filament monitor reaches the converter through a divider of 1.7 : 2.1.
constexpr double FilamentMonitorGain = 2.1 / 1.7;
// The RF amplitude monitor: volts at full RF DAC word.
constexpr double RFMonitorVoltsAtFullScale = 8.0;

double DaysSince1899(const QDateTime& when) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return static_cast<double>(epoch.msecsTo(when)) / 86400000.0;
}

}  // namespace

QByteArray ReplyPayload(int protocol, quint8 opcode, const HeadReply& reply) {
    const bool refused = reply.kind == HeadReply::Nak;
    if (!refused && protocol < FirstProtocolWithHeader) {
        return reply.data.isEmpty() ? QByteArray(1, static_cast<char>(ACK)) : reply.data;
    }
    QByteArray out;
    out.append(static_cast<char>(ReplyHeaderMark));
    out.append(static_cast<char>(ReplyControl));
    out.append(static_cast<char>(opcode));
    out.append(static_cast<char>(refused ? NAK : ACK));
    if (!refused) {
        out.append(reply.data);
    }
    return out;
}

HeadModel::HeadModel(quint64 seed)
    : FRandom(seed) {
    PowerCycle();
    QFile settings(QStringLiteral(":/headsim/settings.xml"));
    if (settings.open(QIODevice::ReadOnly)) {
        StoreTextFile(QStringLiteral("settings\\settings.xml"), settings.readAll());
    }
}

void HeadModel::PowerCycle() {
    FState.EmissionOn = false;
    FState.HTOn = false;
    FState.Degas = 0;
    FState.GainCode = 4;
    FState.BandwidthCode = 3;
    FState.AdcInput = 0;
    FState.Averaging = 1;
    FState.Dacs = {};
    FState.RFGainLow = false;
    FState.RFFrequencyWord = 0;
    FState.Dac12Bit.clear();
    FState.Registers = {};
    SetTgd(1, 3, 2000);
}

bool HeadModel::StoreTextFile(const QString& fileName, const QByteArray& text) {
    const QByteArray stored = CompressStoredFile(text);
    return !stored.isEmpty() && FStore.AddFile(fileName, stored, DaysSince1899(HeadClock()));
}

double HeadModel::TunedMass() const {
    return FState.Dacs[3] / (FState.RFGainLow ? RFPerAmuLow : RFPerAmuHigh);
}

double HeadModel::SemVoltage() const {
    const auto it = FState.Dac12Bit.find(SemKey);
    return it == FState.Dac12Bit.end() ? 0.0 : it->second * 2500.0 / 4095.0;
}

int HeadModel::TgdTurbo() const {
    return FState.Registers[TgdRegister + 1] >> 5;
}

int HeadModel::TgdGain() const {
    return (FState.Registers[TgdRegister] >> 2) & 0x07;
}

int HeadModel::TgdDecimation() const {
    return ((FState.Registers[TgdRegister + 1] & 0x1F) << 8) | FState.Registers[TgdRegister + 2];
}

void HeadModel::SetTgd(int turbo, int gain, int decimation) {
    FState.Registers[TgdRegister] = static_cast<quint8>(((gain & 0x07) << 2) | 0x20);
    FState.Registers[TgdRegister + 1] =
        static_cast<quint8>(((turbo & 0x07) << 5) | ((decimation >> 8) & 0x1F));
    FState.Registers[TgdRegister + 2] = static_cast<quint8>(decimation & 0xFF);
}

QDateTime HeadModel::HeadClock() const {
    return QDateTime::currentDateTime().addMSecs(FState.ClockOffsetMs);
}

void HeadModel::SetHeadClock(const QDateTime& clock) {
    FState.ClockOffsetMs = QDateTime::currentDateTime().msecsTo(clock);
}

double HeadModel::Gaussian(double sigma) {
    return std::normal_distribution<double>(0.0, sigma)(FRandom);
}

double HeadModel::EmissionCurrentMilliAmps() {
    return FState.EmissionOn ? NominalEmissionMilliAmps + Gaussian(0.002) : std::abs(Gaussian(0.001));
}

quint32 HeadModel::AdcReading() {
    switch (FState.AdcInput) {
    case 0:
        return ElectrometerReading();
    case 1: {
        // The RF test reads the RF amplitude monitor; a faulty RF stage drives it to the rail.
        const double volts = FState.RFFault ? 12.0 : RFMonitorVoltsAtFullScale * FState.Dacs[3] / 65535.0;
        return AdcCodeForVolts(-(volts + Gaussian(1e-3)));
    }
    case 5: {
        const double monitor = FState.EmissionOn ? FilamentMonitorVolts + Gaussian(0.004) : Gaussian(0.002);
        return AdcCodeForVolts(monitor * FilamentMonitorGain);
    }
    default:
        return AdcCodeForVolts(Gaussian(2e-4));
    }
}

quint32 HeadModel::ElectrometerReading() {
    const double emission = EmissionCurrentMilliAmps() / NominalEmissionMilliAmps;
    const double ions = FState.EmissionOn ? IonCurrent(TunedMass(), FState.PressureScale) * emission : 0.0;
    const double semVolts = SemVoltage();
    const bool multiplier = semVolts > 0;
    double transimpedance = TransimpedanceForGainCode(FState.GainCode);
    if (transimpedance <= 0) {
        transimpedance = 1e8;
    }
    double bandwidth = BandwidthForCode(FState.BandwidthCode);
    if (bandwidth <= 0) {
        bandwidth = 100;
    }
    const double decimation = std::max(TgdDecimation(), 19);
    const double turbo = std::max(TgdTurbo(), 1);

    // Johnson noise of the feedback resistor grows with its square root; the bandwidth and
    // the converter's decimation filter set how much of it a conversion sees.
    const double rangeFactor = std::sqrt(transimpedance / 1e8);
    double noise = 30e-6 * rangeFactor * std::sqrt(bandwidth / 100.0) * std::sqrt(2000.0 / decimation) *
                   std::sqrt(turbo) / std::sqrt(std::max(FState.Averaging, 1));
    double volts = ions * (multiplier ? SemGain(semVolts) : 1.0) * transimpedance;
    // Ion statistics, and the multiplier's gain spread on top when it is on.
    noise = std::hypot(noise, volts * (multiplier ? 0.03 : 0.005));
    volts += 150e-6 * rangeFactor + Gaussian(noise);

    // Positive ions on the Faraday cup drive the inverting amplifier negative; the multiplier
    // delivers electrons and so the opposite polarity.
    double output = std::clamp(multiplier ? volts : -volts, -10.0, 10.0);
    output *= std::pow(2.0, TgdGain() - 3);
    return AdcCodeForVolts(output);
}

}  // namespace headsim
