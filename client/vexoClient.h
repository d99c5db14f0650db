// The instrument client: commands and their pool, connectors with their queues, and the
// instrument model with its dispatch. Windows and scripts work the instrument through a
// connector attached to the one instrument.
#pragma once

#include "client/vexoClientCommand.h"
#include "client/vexoClientConnector.h"
#include "client/vexoClientInstrument.h"
