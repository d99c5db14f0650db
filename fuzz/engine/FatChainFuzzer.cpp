// A file's sector chain as the head returns it. The input is a table header (the geometry),
// a first sector and a size, then the head's memory. Reading the chain segment by segment
// must end (at a zero pointer or with an error) within one visit per sector, and what it
// gathers must decompress or raise. Writing the same size along the free chain must end the
// same way.
#include <cstdint>
#include <cstdlib>

#include "engine/vexoFAT.h"
#include "foundation/Compression.h"
#include "foundation/Exceptions.h"
#include "fuzz/FuzzOptions.h"

namespace {

int WordAt(const QByteArray& Bytes, int Index) {
    return (quint8(Bytes.at(Index)) << 8) | quint8(Bytes.at(Index + 1));
}

// The head: bytes of the image, erased (0xFF) beyond it.
QByteArray ReadMemory(const QByteArray& Image, int Address, int Count) {
    QByteArray out = Image.mid(Address, Count);
    return out + QByteArray(Count - out.size(), '\xFF');
}

void ReadChain(TFat& Fat, const QByteArray& Image, int First, int Size) {
    Fat.LoadedFile.clear();
    Fat.LoadingFileSize = Size;
    int sectors = 0;
    try {
        Fat.StartChain(First);
        int sector = First;
        do {
            if (++sectors > Fat.MaxSector + 1) {
                std::abort();
            }
            int last = -1;
            for (int k = 0; k < Fat.SectorSegments; ++k) {
                const int progress = Fat.SegmentLoaded(
                    sector, k, ReadMemory(Image, Fat.SegmentAddress(sector, k), Fat.VexoSectorSize));
                if (progress > 100 || (progress >= 0 && progress < last)) {
                    std::abort();
                }
                last = progress;
            }
            sector = Fat.SectorLoaded();
        } while (sector != 0);
    } catch (const Exception&) {
    }
    if (Fat.LoadedFile.size() > qsizetype(Fat.MaxSector + 1) * Fat.SectorSize) {
        std::abort();
    }
    try {
        DecompressBytes(Fat.LoadedFile.left(Size));
    } catch (const Exception&) {
    }
}

void WriteChain(TFat& Fat, QByteArray Image, int Size) {
    QByteArray rest(Size, 'w');
    int sector = Fat.FirstFreeSector;
    Fat.StartWriteChain();
    try {
        for (int sectors = 0; !rest.isEmpty(); ++sectors) {
            if (sectors > Fat.MaxSector + 1) {
                std::abort();
            }
            Fat.SegmentLoaded(sector, 0, ReadMemory(Image, sector * Fat.SectorSize, Fat.VexoSectorSize));
            const TSectorWrite write = Fat.SectorWrite(rest);
            int address = write.Address;
            QByteArray bytes = write.Bytes;
            rest.clear();
            while (!bytes.isEmpty()) {
                const TSegmentWrite segment = Fat.SegmentWrite(address, bytes);
                if (segment.Chunk.isEmpty() || segment.Chunk.size() > Fat.VexoSectorSize) {
                    std::abort();
                }
                for (int i = 0; i < segment.Chunk.size(); ++i) {
                    if (segment.Address + i < Image.size()) {
                        Image[segment.Address + i] = segment.Chunk[i];
                    }
                }
                if (segment.NextAddress < 0) {
                    rest = segment.Rest;
                    sector = Fat.ContinuationSector();
                    break;
                }
                address = segment.NextAddress;
                bytes = segment.Rest;
            }
        }
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < TFat::HeaderSize + 4) {
        return 0;
    }
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TFat fat;
    try {
        fat.Initialize(input.left(TFat::HeaderSize));
    } catch (const Exception&) {
    }
    const int first = WordAt(input, TFat::HeaderSize) % (fat.MaxSector + 2);
    const int fileSize = WordAt(input, TFat::HeaderSize + 2);
    const QByteArray image = input.mid(TFat::HeaderSize + 4);
    ReadChain(fat, image, first, fileSize);
    ReadChain(fat, image, fat.TableSector(), 0);
    WriteChain(fat, image, fileSize % 4096);
    return 0;
}
