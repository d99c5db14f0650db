// A head memory image built byte by byte for the file table tests, and the read and write
// walks the file commands make, run against it directly (no queue, no link).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include "engine/vexoFAT.h"

namespace fattest {

// Room for every sector number the store allows (0 .. 256).
constexpr int MemorySize = 257 * 128;

class MemoryImage {
public:
    MemoryImage()
        : FBytes(MemorySize, '\0') {}

    QByteArray Read(int Address, int Count) const { return FBytes.mid(Address, Count); }
    void Write(int Address, const QByteArray& Bytes) { FBytes.replace(Address, Bytes.size(), Bytes); }
    // A sector of the default geometry: pointer, then data padded with zeros.
    void SetSector(int Sector, int Next, const QByteArray& Data = {}) {
        QByteArray bytes = TFat::AddressToString(static_cast<quint16>(Next)) + Data.left(126);
        bytes.append(QByteArray(128 - bytes.size(), '\0'));
        Write(Sector * 128, bytes);
    }
    int NextOf(int Sector) const { return qFromBigEndian<quint16>(FBytes.constData() + Sector * 128); }
    // Sectors From .. To - 1 chained in order, the last one ending the chain.
    void ChainFree(int From, int To) {
        for (int s = From; s < To; ++s) {
            SetSector(s, s + 1 < To ? s + 1 : 0);
        }
    }
    // The chain from `First`, following pointers (at most 300 hops).
    QList<int> Chain(int First) const {
        QList<int> sectors;
        for (int s = First; sectors.size() < 300; s = NextOf(s)) {
            sectors.append(s);
            if (NextOf(s) == 0) {
                break;
            }
        }
        return sectors;
    }

private:
    QByteArray FBytes;
};

// Reads a chain as READ FILE does: segment by segment, sector by sector. Returns the
// progress values reported on the way.
inline QList<int> ReadChain(TFat& Fat, const MemoryImage& Image, int First) {
    QList<int> progress;
    Fat.StartChain(First);
    int sector = First;
    do {
        for (int k = 0; k < Fat.SectorSegments; ++k) {
            const int p =
                Fat.SegmentLoaded(sector, k, Image.Read(Fat.SegmentAddress(sector, k), Fat.VexoSectorSize));
            if (p >= 0) {
                progress.append(p);
            }
        }
        sector = Fat.SectorLoaded();
    } while (sector != 0);
    return progress;
}

// Writes `Data` from the sector just read, as SET SECTOR and its SET SECTOR_SEGMENTs do:
// a sector write, its segment writes, and on to the next sector of the chain.
inline void WriteChain(TFat& Fat, MemoryImage& Image, int First, const QByteArray& Data,
                       QList<int>* Progress = nullptr) {
    Fat.StartWriteChain();
    int sector = First;
    QByteArray rest = Data;
    for (;;) {
        Fat.SegmentLoaded(sector, 0, Image.Read(sector * Fat.SectorSize, Fat.VexoSectorSize));
        const TSectorWrite write = Fat.SectorWrite(rest);
        int address = write.Address;
        QByteArray bytes = write.Bytes;
        for (;;) {
            const TSegmentWrite segment = Fat.SegmentWrite(address, bytes);
            Image.Write(segment.Address, segment.Chunk);
            if (Progress) {
                Progress->append(Fat.WritingProgress(static_cast<int>(segment.Rest.size())));
            }
            if (segment.Rest.isEmpty()) {
                return;
            }
            if (segment.NextAddress < 0) {
                sector = Fat.ContinuationSector();
                rest = segment.Rest;
                break;
            }
            address = segment.NextAddress;
            bytes = segment.Rest;
        }
    }
}

}  // namespace fattest
