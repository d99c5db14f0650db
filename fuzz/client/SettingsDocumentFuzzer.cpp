// Input: one byte choosing the form (bit 0 set: compressed), then the document's bytes.
// Loading must either fill the lists with sets that each belong to the owner and carry
// readable alignment texts, or raise and leave the lists empty.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "alignment/GainAlignment.h"
#include "client/SettingsDocument.h"
#include "foundation/Exceptions.h"
#include "foundation/xmlDocument.h"
#include "fuzz/FuzzOptions.h"

namespace {

int TotalSets(const TVexoSettingsOwner& owner) {
    return owner.RFSettingsList->Count() + owner.LensSettingsList->Count() +
           owner.InletSettingsList->Count() + owner.AmpSettingsList->Count() +
           owner.OverallSettingsList->Count() + owner.AutoRangeSettingsList->Count();
}

template <typename List, typename T>
void ExpectDefaultInList(const List& list, const T* settings) {
    if (settings != nullptr && list.IndexOf(settings) < 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool compressed = (data[0] & 1) != 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    TxmlDocument document;
    try {
        document.LoadFromBytes(bytes, compressed);
    } catch (const Exception&) {
        // A reading error leaves the part read so far, which is loaded like any document.
    }

    TVexoSettingsOwner owner;
    TDefaultSettings defaults;
    bool loaded = false;
    try {
        loaded = LoadInstrumentSettingsLists(document, owner, defaults);
    } catch (const Exception&) {
        if (TotalSets(owner) != 0)
            std::abort();
        return 0;
    }
    if (!loaded && TotalSets(owner) != 0)
        std::abort();

    ExpectDefaultInList(*owner.RFSettingsList, defaults.RFSettings);
    ExpectDefaultInList(*owner.LensSettingsList, defaults.LensSettings);
    ExpectDefaultInList(*owner.InletSettingsList, defaults.InletSettings);
    ExpectDefaultInList(*owner.AmpSettingsList, defaults.AmpSettings);

    for (int i = 0; i < owner.RFSettingsList->Count(); ++i) {
        TRFSettings* rf = owner.RFSettingsList->Items(i);
        if (rf->Instrument != &owner)
            std::abort();
        TGainAlignment gain;
        gain.SetAsString(rf->GainAlignment);
        gain.Align(rf->SEMVoltage, ag100M, 2, 1.0);
        // The text sent to the engine reads back to the same points.
        const QString text = rf->DACAlignment.AsString();
        TDACAlignment copy;
        copy.SetAsString(text);
        if (copy.Low.Count() != rf->DACAlignment.Low.Count() ||
            copy.Full.Count() != rf->DACAlignment.Full.Count())
            std::abort();
        rf->RealLowMassChangeover();
    }
    return 0;
}
