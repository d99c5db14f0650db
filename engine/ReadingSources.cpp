#include "engine/ReadingSources.h"

#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/ReadingUnits.h"
#include "engine/VirtualInstrument.h"
#include "engine/vexoInterface.h"

namespace vexo::readings {

std::optional<double> RawReadingValue(TCommandContext& Context) {
    const QByteArray& data = Context.Command.AnsiResponse();
    if (data.size() < 3) {
        return std::nullopt;
    }
    return ByteAt(data, 0) * 65536.0 + ByteAt(data, 1) * 256.0 + ByteAt(data, 2);
}

}  // namespace vexo::readings

namespace vexo::scan {

double ScanPointValue(TCommandContext& Context) {
    TVexoConnection& engine = Context.Engine;
    if (engine.VirtualMode()) {
        // The virtual instrument reports each point as it is asked for it: a fresh reading.
        TVirtualInstrument& simulated = engine.VirtualInstrument();
        const double value = simulated.SimulatedReading(engine);
        if (engine.Head.InLeakScan) {
            simulated.LeakPointReported();
        }
        return value;
    }
    return readings::ToUnits(engine, engine.Readings().PreviousFinal);
}

}  // namespace vexo::scan
