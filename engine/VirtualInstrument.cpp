#include "engine/VirtualInstrument.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include "data/Studies.h"
#include "engine/VexoCommands.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Folders.h"
#include "foundation/FormatSettings.h"

namespace {

// The simulated noise: a reading is its stored intensity times 0.99 .. 1.01.
constexpr double NoiseBase = 0.99;
constexpr double NoiseSpan = 0.02;
// The leak swing: 0.7 .. 1.1 of the reading.
constexpr double SwingCentre = 0.9;
constexpr double SwingAmplitude = 0.2;

// The scales the client's units put a reading on, relative to the largest stored one.
constexpr double PercentScale = 100;
constexpr double VoltsScale = 20;
constexpr double HalfScale = 8388608;  // the raw converter's mid-scale: a bipolar 24-bit code
constexpr double AmpsScale = 1000;

qint64 LocalMillisecondsSinceOrigin() {
    const QDateTime now = QDateTime::currentDateTime();
    static const QDate origin(1899, 12, 30);
    return origin.daysTo(now.date()) * qint64(MSecsPerDay) + now.time().msecsSinceStartOfDay();
}

}  // namespace

TVirtualInstrument::TVirtualInstrument()
    : MillisecondsNow(LocalMillisecondsSinceOrigin)
    , FRandom(std::random_device{}()) {}

TVirtualInstrument::~TVirtualInstrument() = default;

double TVirtualInstrument::Random() {
    // The top 53 bits as a fraction: never 1, unlike a rounded conversion of the whole word.
    return static_cast<double>(FRandom() >> 11) * 0x1.0p-53;
}

QString TVirtualInstrument::LocateFile(const QString& Override, const QString& Name) const {
    const QString path = Override.isEmpty() ? FindProgramDataFile(Name) : Override;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        throw Exception(QStringLiteral("Unable to locate ") + Name);
    }
    return path;
}

void TVirtualInstrument::LoadVirtualScan() {
    if (VirtualScan && VirtualScan->Count() > 0) {
        return;
    }
    const QString name = QString::fromLatin1(ScanFile);
    const QString path = LocateFile(ScanFileName, name);
    // Read aside: a file that fails half way leaves no partial spectrum to answer from.
    auto scan = std::make_unique<TScannedData>();
    {
        // The file ships with the program, written with a decimal point and commas between the
        // columns; read in the user's regional format it would not load wherever a decimal comma
        // is the custom.
        const LocalFormatScope shipped(TransportFormat());
        scan->LoadFromCSV(path);
    }
    if (scan->Count() == 0) {
        throw Exception(name + QStringLiteral(" holds no readings"));
    }
    const TPeak* largest = scan->MaxPeak(std::numeric_limits<double>::max());
    MaxVirtualReading = largest ? largest->Intensity() : 0;
    VirtualScan = std::move(scan);
}

double TVirtualInstrument::SimulatedRawReading(double Mass, bool LeakScan) {
    LoadVirtualScan();
    // Reading the file found the spectrum's mass limits (MinMass no more, MaxMass no less than
    // any stored mass). Rounding is monotonic, so beyond the window outside them every stored
    // mass is too far and the search would return none; a mass of 5e50 (a client may ask for
    // one) otherwise rounds every distance to the same value and walks all of the spectrum's
    // readings for every point of the scan. NaN compares false and is searched for as before.
    const bool farOutside = Mass - VirtualScan->MaxMass > NearestPointWindow ||
                            VirtualScan->MinMass - Mass > NearestPointWindow;
    const TPeak* nearest = farOutside ? nullptr : VirtualScan->ClosestPeakForMass(Mass, NearestPointWindow);
    const double stored = nearest ? nearest->Intensity() : 0;
    double value = stored * (NoiseBase + NoiseSpan * Random());
    if (value < ReadingFloor) {
        value = ReadingFloor;
    }
    if (LeakScan) {
        const auto t = static_cast<double>(MillisecondsNow() % LeakSwingPeriod);
        const double swing =
            SwingCentre + SwingAmplitude * std::sin(2 * std::numbers::pi * t / double(LeakSwingPeriod - 1));
        value = value * swing * (NoiseBase + NoiseSpan * Random());
    }
    return value;
}

double TVirtualInstrument::InUnits(TUnits Units, double Value) const {
    if (Value >= 1) {
        return Value;
    }
    // A spectrum of zeros has no scale; it reads as if its largest reading were 1.
    const double largest = MaxVirtualReading > 0 ? MaxVirtualReading : 1;
    switch (Units) {
    case uPercentage:
        return Value * PercentScale / largest;
    case uVolts:
        return Value / largest * VoltsScale;
    case uRaw:
        return Value / largest * HalfScale + HalfScale;
    case uAmps:
        return Value * AmpsScale;
    case uPressure:
        break;
    }
    return Value;
}

double TVirtualInstrument::SimulatedReading(double Mass, bool LeakScan, TUnits Units) {
    return InUnits(Units, SimulatedRawReading(Mass, LeakScan));
}

bool TVirtualInstrument::WaitsForLeakPoint(const THeadState& Head, const TVexoCommands& Queue) const {
    return LeakPointTick > 0 && vexo::VirtualLeakScanRunning(Head, Queue) && Head.ASCAN.Started &&
           FSinceLeakPoint.isValid() && !FSinceLeakPoint.hasExpired(LeakPointTick);
}

namespace vexo {

bool VirtualLeakScanRunning(const THeadState& Head, const TVexoCommands& Queue) {
    return Head.InLeakScan && !Queue.AScanStopped;
}

}  // namespace vexo
