// The virtual instrument: with no head attached (configuration connection type 2) the engine
// answers every command itself from a stored analogue spectrum ("virtualscan.csv", shipped beside
// the program), so the whole client works without hardware. A reading is the stored intensity
// nearest the mass the filter is set to, with 2 % of noise; a leak scan swings it by a 20-second
// sine. The answers to the individual commands are VirtualAnswers.cpp.
#pragma once

#include <functional>
#include <memory>
#include <random>

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include "engine/CommandTable.h"
#include "engine/HeadState.h"

class TScannedData;
class TVexoCommands;

class TVirtualInstrument {
public:
    // The shipped files, looked up in the program folder and then the installed share folder.
    static constexpr const char* ScanFile = "virtualscan.csv";
    static constexpr const char* SettingsFile = "virtual.xml";
    // A reading is the stored point nearest the mass within this many amu; none gives the floor.
    static constexpr double NearestPointWindow = 0.1;
    static constexpr double ReadingFloor = 1e-14;
    // The leak scan's swing: a sine of this period (ms), and the least time (ms) between its points.
    static constexpr qint64 LeakSwingPeriod = 20000;
    static constexpr qint64 LeakPointInterval = 100;
    // How often (ms) the engine's virtual timer answers a few queued commands.
    static constexpr int AnswerInterval = 20;

    // The pacing in use, so that the virtual instrument keeps a client's pace like a head does.
    // Fuzz targets set both to 0: the answers then come as fast as the event loop turns.
    int AnswerTick = AnswerInterval;
    qint64 LeakPointTick = LeakPointInterval;

    TVirtualInstrument();
    ~TVirtualInstrument();
    TVirtualInstrument(const TVirtualInstrument&) = delete;
    TVirtualInstrument& operator=(const TVirtualInstrument&) = delete;

    // The stored spectrum (nullptr until a reading first needs it) and its largest intensity.
    // Never changed once loaded, so virtual instruments may share one (fuzz targets make a
    // fresh engine for every input and load the spectrum only once).
    std::shared_ptr<const TScannedData> VirtualScan;
    double MaxVirtualReading = 0;

    // Where the shipped files are; empty: looked up by name. Tests point them elsewhere.
    QString ScanFileName;
    QString SettingsFileName;
    // Whole milliseconds since the date-time origin, in local time; the leak swing follows it.
    std::function<qint64()> MillisecondsNow;

    // The noise comes from one generator, so a test can make it repeat.
    void SetRandomSeed(quint64 Seed) { FRandom.seed(Seed); }
    // Uniform in [0, 1).
    double Random();

    // Loads the spectrum unless it is already there. Raises "Unable to locate virtualscan.csv"
    // when the file is missing, the CSV reader's error for a number that does not read, and
    // "virtualscan.csv holds no readings" for a file without any.
    void LoadVirtualScan();
    // A raw reading at `Mass` (where the filter is set), noise included, and the leak swing
    // while `LeakScan` (VirtualLeakScanRunning) holds.
    double SimulatedRawReading(double Mass, bool LeakScan);
    // A fresh raw reading in the units the client asked for.
    double SimulatedReading(double Mass, bool LeakScan, TUnits Units);
    // A raw reading in the client's units.
    double InUnits(TUnits Units, double Value) const;

    // The reply text for the top command, once its preparation has run; `Code` is the command's
    // code before the preparation (which may have finished it). Raises `Exception` when the
    // command fails.
    QString Answer(TCommandContext& Context, int Code);

    // A leak scan is under way and its last point is less than LeakPointTick old: the virtual
    // timer lets this tick pass.
    bool WaitsForLeakPoint(const THeadState& Head, const TVexoCommands& Queue) const;
    // A leak scan point was just reported.
    void LeakPointReported() { FSinceLeakPoint.start(); }

    // The path of a shipped file: the override, or the first found; raises
    // "Unable to locate <name>" when there is none.
    QString LocateFile(const QString& Override, const QString& Name) const;

private:
    std::mt19937_64 FRandom;
    QElapsedTimer FSinceLeakPoint;
};

namespace vexo {

// Whether a leak scan is running on the virtual instrument: the scan step said so and no STOP
// has come since (the virtual instrument never clears the stop, so it tells a finished one).
bool VirtualLeakScanRunning(const THeadState& Head, const TVexoCommands& Queue);

}  // namespace vexo
