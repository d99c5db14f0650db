// Where the exception being handled was thrown. By the time an error reaches the event loop's
// catch its stack is unwound, so every throw in the program's own code records its raw return
// addresses first (the link wraps __cxa_throw for every executable that links this library).
// Exceptions thrown inside Qt or other shared libraries are not seen.
#pragma once

#include <QString>

// The symbolised stack of the last throw on this thread, when that throw is the exception being
// handled now (compared by type); empty otherwise. Call only inside a catch block.
QString CurrentExceptionThrowStack();
