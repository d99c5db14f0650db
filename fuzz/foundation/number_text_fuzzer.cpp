// Feeds arbitrary text to the number and date readers and to Format/FormatDateTime as a
// pattern. Nothing may crash; a number that reads must read back from its own "%0.16e" text.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "foundation/Exceptions.h"
#include "foundation/NumberFormats.h"
#include "fuzz/FuzzOptions.h"

namespace {

void CheckFloat(const QString& text, const TFormatSettings& settings) {
    double value = 0;
    if (!TryStrToFloat(text, value, settings)) {
        return;
    }
    double back = 0;
    if (!TryStrToFloat(Format(QStringLiteral("%0.16e"), {value}, settings), back, settings)) {
        __builtin_trap();
    }
    if (!(back == value || (std::isnan(back) && std::isnan(value)))) {
        __builtin_trap();
    }
    FloatToStr(value, settings);
}

template <typename Action>
void IgnoringErrors(Action action) {
    try {
        action();
    } catch (const Exception&) {
    }
}

}  // namespace

// A number, date or pattern longer than 256 characters only repeats the readers' and
// formatters' loops; at libFuzzer's 4,096 bytes the target ran at about 3,100 inputs a second,
// at 256 at about 8,700.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzoptions::DefaultMaxLength(argc, argv, 256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const TFormatSettings comma = [] {
        TFormatSettings s = TransportFormat();
        s.DecimalSeparator = u',';
        s.DateSeparator = u'.';
        s.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        return s;
    }();

    CheckFloat(text, TransportFormat());
    CheckFloat(text, comma);
    qint64 integer = 0;
    TryStrToInt64(text, integer);
    TDateTime when = 0;
    TryStrToDateTime(text, when, TransportFormat());
    TryStrToDateTime(text, when, comma);
    IgnoringErrors([&] { LogTextToDateTime(text); });
    IgnoringErrors([&] { Format(text, {1, 2.5, QStringLiteral("x"), qint64(-3), 4u}); });
    FormatDateTime(text, 45356.5);
    return 0;
}
