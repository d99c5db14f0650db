// Any text read as a peak list's CSV gives readings or "LocalStrToFloat failed for ...", never a
// crash or a hang, and never more readings than lines. The first byte picks the user's list
// separator, decimal separator and whether the list holds date-times.
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "data/Peaks.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "fuzz/FuzzOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    TFormatSettings settings = TransportFormat();
    const char16_t separators[] = {u',', u';', u'\t', u' '};
    settings.ListSeparator = QChar(separators[choice & 3]);
    settings.DecimalSeparator = (choice & 4) ? u',' : u'.';
    settings.ThousandSeparator = (choice & 4) ? u'.' : u',';
    LocalFormatScope local(settings);

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TPeaks peaks;
    if (choice & 8)
        peaks.SetKind(skTrends);
    try {
        peaks.LoadFromCSVString(text);
    } catch (const Exception& e) {
        if (!e.Message().startsWith(QStringLiteral("LocalStrToFloat failed for ")))
            std::abort();
    }
    if (peaks.Count() > text.count(u'\n') + text.count(u'\r') + 1)
        std::abort();
    return 0;
}
