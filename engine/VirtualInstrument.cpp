#include "engine/VirtualInstrument.h"

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/vexoInterface.h"

QString TVirtualInstrument::Answer(TCommandContext& Context) {
    const int code = Context.Command.CommandType;
    if (code == vexo::opReadADC || code == vexo::opReadSetDacs) {
        // Without a stored spectrum every conversion reads zero; a reading still completes.
        Context.Engine.Readings().Add(0);
    }
    return QStringLiteral("OK");
}
