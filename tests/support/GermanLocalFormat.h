// Installs a local number format with a decimal comma for the lifetime of the object, so that a
// text meant for the wire that followed the user's format instead would show it.
#pragma once

#include <QLocale>

#include "foundation/FormatSettings.h"

class TGermanLocalFormat {
public:
    TGermanLocalFormat()
        : FPrevious(LocalFormat()) {
        SetLocalFormat(FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany)));
    }
    ~TGermanLocalFormat() { SetLocalFormat(FPrevious); }
    TGermanLocalFormat(const TGermanLocalFormat&) = delete;
    TGermanLocalFormat& operator=(const TGermanLocalFormat&) = delete;

private:
    TFormatSettings FPrevious;
};
