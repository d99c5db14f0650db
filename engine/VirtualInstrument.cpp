#include "engine/VirtualInstrument.h"

QString TVirtualInstrument::Answer(TCommandContext& Context) {
    Q_UNUSED(Context);
    // Without a stored spectrum every command is simply acknowledged.
    return QStringLiteral("OK");
}
