// The file table as the head returns it: the 16 header bytes, then the table file. Any bytes
// must parse or raise, never read past the data; a table that parsed must come back the
// same from the table file the engine writes for it; the directory texts must hold for any
// entries.
#include <cstdint>
#include <cstdlib>

#include "engine/vexoFAT.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"
#include "fuzz/FuzzOptions.h"

// An entry takes five bytes or more, and every entry costs allocations in the reads and in the
// three directory texts: at libFuzzer's 4,096 bytes a typical input held some 80 entries and the
// target ran at about 1,800 inputs a second. 256 bytes still hold the header and some fifty
// entries, more than any branch of the reader or the texts needs (6,300 a second).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzoptions::DefaultMaxLength(argc, argv, 256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TFat fat;
    try {
        fat.Initialize(input.left(TFat::HeaderSize));
        if (fat.SectorSegments < 1 || fat.UsefulSectorSize < 1 || fat.FirstFreeSector >= fat.SectorCount) {
            std::abort();
        }
    } catch (const Exception&) {
    }
    try {
        if (!fat.Read(input.mid(TFat::HeaderSize))) {
            return 0;
        }
    } catch (const Exception&) {
        if (fat.State != fsError || fat.Count() != 0) {
            std::abort();
        }
        return 0;
    }

    TFat back;
    if (!back.Read(Base64Decode(fat.FATString())) || back.Count() != fat.Count()) {
        std::abort();
    }
    for (int i = 0; i < fat.Count(); ++i) {
        const TFatEntry* a = fat.Items(i);
        const TFatEntry* b = back.Items(i);
        if (a->FileName != b->FileName || a->FirstSector != b->FirstSector || a->FileSize != b->FileSize ||
            !b->Complete) {
            std::abort();
        }
    }
    const QString path = fat.Count() > 0 ? fat.Items(0)->FileName.section('\\', 0, 0) : QString();
    fat.Dir(path);
    fat.VerboseDir(path);
    fat.DetailedDir(path);
    fat.FreeBytes();
    return 0;
}
