// The virtual instrument: with no head attached (configuration connection type 2) the
// engine answers every command itself. Its answer takes the place of the head's reply.
#pragma once

#include <QString>

#include "engine/CommandTable.h"

class TVirtualInstrument {
public:
    // The reply text for the top command, after its preparation has run.
    QString Answer(TCommandContext& Context);
};
