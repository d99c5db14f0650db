// Kept for test sources outside the foundation suite that still name it; the printers live in
// the support library, which puts them in front of every test source.
#pragma once

#include "tests/support/QtPrinters.h"
