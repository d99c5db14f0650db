// The simulated head's insides: its state (emission, amplifier, quadrupole DACs, inlet,
// clock, file store) and what it answers to each request. No transport and no event loop:
// the simulator feeds it decoded requests and frames what it returns.
#pragma once

#include <array>
#include <map>
#include <random>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include "tools/headsim/HeadFileStore.h"
#include "tools/headsim/HeadProtocol.h"

namespace headsim {

// Everything a test may look at or set. Fields that a power cycle resets are marked.
struct HeadState {
    // Identity.
    int Protocol = 8;
    QByteArray VersionText = "VXH-SIM 2.4";  // the reply adds ":" and the protocol
    QByteArray Id = QByteArray::fromHex("53494D303031");
    QByteArray RFId = QByteArray::fromHex("52462D000107");
    QByteArray RFSoftwareVersion = "130";

    // Environment.
    double TemperatureC = 32.5;
    bool InterlockClosed = true;
    double RFTemperatureC = 45.0;
    double RFTargetTemperatureC = 45.0;
    bool RFLocked = true;
    bool RFFault = false;        // the RF amplitude monitor reads out of range
    double PressureScale = 1.0;  // multiplies every partial pressure
    qint64 ClockOffsetMs = 0;    // head clock minus the computer's local time

    // Ion source (reset by a power cycle).
    bool EmissionOn = false;
    int Filament = 1;
    int EmissionLimit = 0;
    bool HTOn = false;
    int Degas = 0;

    // Electrometer (reset by a power cycle). Gain codes 1..4 are 100G, 10G, 1G, 100M.
    int GainCode = 4;
    int BandwidthCode = 3;
    int AdcInput = 0;
    int Averaging = 1;

    // Quadrupole (reset by a power cycle): DC rod A, DC rod B, DC intercept, RF.
    std::array<quint16, 4> Dacs{};
    bool RFGainLow = false;
    quint32 RFFrequencyWord = 0;
    std::map<int, quint16> Dac12Bit;  // key bank * 256 + channel: lenses bank 1, SEM and user bank 2
    std::array<quint8, 256> Registers{};

    // Inlet and outputs.
    int Streams = 0;
    int Pumps = 0;
    int VacuumPump = 0;
    int SerialBusSpeed = 0;
    std::map<int, int> Outputs;
    QByteArray MassFactors, DCFactors, RFTemperatureSettings;
};

class HeadModel {
public:
    // The quadrupole's mass scale: RF DAC counts per mass unit in the two RF ranges. The
    // built-in settings document carries the matching DAC alignment.
    static constexpr double RFPerAmuHigh = 300.0;
    static constexpr double RFPerAmuLow = 2500.0;
    // The DC/RF ratio the head uses when it computes the DACs for a mass itself.
    static constexpr double DCPerRF = 0.35;
    static constexpr int SemBank = 2;
    static constexpr int SemChannel = 3;

    explicit HeadModel(quint64 seed = 1);

    HeadState& State() { return FState; }
    const HeadState& State() const { return FState; }
    HeadFileStore& Store() { return FStore; }
    const HeadFileStore& Store() const { return FStore; }

    // The answer to one request; `params` are the bytes after the opcode.
    HeadReply Handle(quint8 opcode, QByteArrayView params);
    // The framed-to-be payload of a reply, as the configured protocol lays it out.
    QByteArray Payload(quint8 opcode, const HeadReply& reply) const {
        return ReplyPayload(FState.Protocol, opcode, reply);
    }

    // What a restart does: emission off, amplifier and quadrupole back to power-up values.
    // The store, identity, clock and environment survive.
    void PowerCycle();

    // Stores a text file the way the head keeps files (compressed), dated now.
    bool StoreTextFile(const QString& fileName, const QByteArray& text);

    // The mass the quadrupole is tuned to by its RF DAC word and RF range.
    double TunedMass() const;
    double SemVoltage() const;
    int TgdTurbo() const;
    int TgdGain() const;
    int TgdDecimation() const;
    void SetTgd(int turbo, int gain, int decimation);
    QDateTime HeadClock() const;
    void SetHeadClock(const QDateTime& clock);

    // One conversion of the selected ADC input, as the 24-bit code the head reports.
    quint32 AdcReading();
    // The emission current the source delivers now (a little noise on the nominal value).
    double EmissionCurrentMilliAmps();

private:
    double Gaussian(double sigma);
    quint32 ElectrometerReading();

    HeadState FState;
    HeadFileStore FStore;
    std::mt19937_64 FRandom;
};

}  // namespace headsim
