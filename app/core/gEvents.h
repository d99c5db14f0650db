// The program's global events object: installed at start-up so that model code finds one, and
// keeping every hook's default (the program shows no progress while studies are read or written).
#pragma once

#include "data/GlobalEvents.h"

class TGlobalEvents : public TCustomGlobalEvents {};
