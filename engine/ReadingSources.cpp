/*
 * Gives reading values a single source. RawReadingValue builds a conversion from the reply's first
 * three bytes. ScanPointValue gives the scan either a fresh simulated reading or the stored last
 * result in the client's units.
 */
#include "engine/ReadingSources.h"

#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "engine/ReadingUnits.h"
#include "engine/VexoCommands.h"
#include "engine/VirtualInstrument.h"

namespace vexo::readings {

std::optional<double> RawReadingValue(TCommandContext& Context) {
    const QByteArray& data = Context.Command.AnsiResponse();
    if (data.size() < 3) {
        return std::nullopt;
    }
    // Big-endian assembly, for example bytes 0x01 0x00 0x02 give 65536 + 0 + 2 = 65538.
    return ByteAt(data, 0) * 65536.0 + ByteAt(data, 1) * 256.0 + ByteAt(data, 2);
}

}  // namespace vexo::readings

namespace vexo::scan {

double ScanPointValue(TCommandContext& Context) {
    if (Context.Engine.VirtualMode()) {
        // The virtual instrument reports each point as it is asked for it: a fresh reading.
        TVirtualInstrument& simulated = Context.Virtual;
        const double value = simulated.SimulatedReading(
            Context.MassControl.LastMass, VirtualLeakScanRunning(Context.Head, Context.Commands),
            Context.Head.Units);
        if (Context.Head.InLeakScan) {
            simulated.LeakPointReported();
        }
        return value;
    }
    // With a real head nothing is measured here: the value is what the last reading left in
    // PreviousFinal, converted to the client's units.
    return readings::ToUnits(Context, Context.Readings.PreviousFinal);
}

}  // namespace vexo::scan
