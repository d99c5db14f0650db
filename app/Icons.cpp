#include "app/Icons.h"

#include <QtGlobal>

// A resource file compiled into a static library is registered only when asked to.
static void InitIconResource() {
    Q_INIT_RESOURCE(icons);
}

void LoadIcons() {
    static const bool loaded = [] {
        InitIconResource();
        return true;
    }();
    Q_UNUSED(loaded);
}
