#include "engine/ReadingSources.h"

#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/ReadingUnits.h"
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
    return readings::ToUnits(Context.Engine, Context.Engine.Readings().PreviousFinal);
}

}  // namespace vexo::scan
