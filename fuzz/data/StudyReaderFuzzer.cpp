// Any bytes read as a study file give a study or one of the reader's errors, never a crash, a
// hang or memory beyond the input. Where the element tree reads the bytes without an error, the
// streaming reader must read the same study from them.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "data/Studies.h"
#include "data/StudyFile.h"
#include "foundation/Exceptions.h"
#include "foundation/xmlDocument.h"
#include "fuzz/FuzzOptions.h"

namespace {

// What a study holds, as one text.
QString Describe(const TStudy& study) {
    QString text = study.Title() + QLatin1Char('|') + QString::number(study.DateTime(), 'g', 17) +
                   QLatin1Char('|') + study.UserFullName + QLatin1Char('|') + study.Notes + QLatin1Char('|') +
                   QString::number(study.Kind());
    for (int i = 0; i < study.Count(); ++i) {
        const TScannedData* scan = study.GetItem(i);
        text += QStringLiteral("\n") + scan->Title() + QLatin1Char('|') + QString::number(scan->Kind()) +
                QLatin1Char('|') + scan->InstrumentSerial + QLatin1Char('|') + scan->Notes +
                QLatin1Char('|') + QString::number(scan->ScanSettings.EffectiveGain) + QLatin1Char('|') +
                QString::number(scan->Composition()->Count()) + QLatin1Char('|') +
                QString::number(scan->AssumedGasses()->Count());
        for (int j = 0; j < scan->Count(); ++j)
            text += QLatin1Char(' ') + QString::number(scan->GetItem(j)->Mass(), 'g', 17) + QLatin1Char(':') +
                    QString::number(scan->GetItem(j)->Intensity(), 'g', 17);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    TStudy streamed;
    bool streamedOk = true;
    try {
        studyfile::Read(streamed, bytes);
    } catch (const Exception&) {
        streamedOk = false;
    }

    TStudy viaTree;
    bool treeOk = true;
    try {
        TxmlDocument document;
        document.LoadFromBytes(bytes, true);
        viaTree.Load(document);
    } catch (const Exception&) {
        treeOk = false;
    }

    if (treeOk && (!streamedOk || Describe(streamed) != Describe(viaTree)))
        std::abort();
    return 0;
}
