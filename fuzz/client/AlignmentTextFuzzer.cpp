// Input: any text (UTF-8), read both as a gain alignment and as a DAC alignment. The gain
// table must hold one entry per key and convert readings through exactly that entry; a DAC
// alignment formed again must read back to the same points and the same text.
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "alignment/DACAlignment.h"
#include "alignment/GainAlignment.h"
#include "fuzz/FuzzOptions.h"

namespace {

void CheckGainAlignment(const QString& text) {
    TGainAlignment table;
    const bool accepted = table.SetAsString(text);
    if (accepted && table.Count() == 0)
        std::abort();
    for (int i = 0; i < table.Count(); ++i) {
        const TGainAlignmentItem* item = table.Items(i);
        for (int j = 0; j < i; ++j) {
            if (table.Items(j)->HasKey(item->SEM, item->Gain, item->dspGain))
                std::abort();
        }
        if (item->Gain < ag100G || item->Gain > ag100M)
            continue;  // a gain no reading ever has
        const bool reference = item->SEM == 0 && item->Gain == ag10G && item->dspGain == 4;
        const double value = 3.0;
        const double aligned = table.Align(item->SEM, TAmpGain(item->Gain), item->dspGain, value);
        const double expected = reference ? value : item->Multiplier * value + item->Offset;
        if (!(aligned == expected) && !(aligned != aligned && expected != expected))
            std::abort();
    }
}

void CheckDACAlignment(const QString& text) {
    TDACAlignment alignment;
    alignment.SetAsString(text);
    const QString formed = alignment.AsString();
    TDACAlignment copy;
    copy.SetAsString(formed);
    if (copy.Low.Count() != alignment.Low.Count() || copy.Full.Count() != alignment.Full.Count())
        std::abort();
    if (copy.AsString() != formed)
        std::abort();
    alignment.Low.SorellMassAdjustment = {1.01, -0.2};
    alignment.Full.SorellMassAdjustment = {0.99, 0.3};
    alignment.AsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckGainAlignment(text);
    CheckDACAlignment(text);
    return 0;
}
