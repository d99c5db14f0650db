// The head's non-volatile file store: a memory image of fixed-size sectors that the engine
// reads and writes in 16-byte blocks, holding a formatted file table ("VFT2", version 2).
//
// Layout of the image (numbers high byte first unless noted):
//
//   sector s (128 bytes) at byte address s * 128:  next sector of the chain (2) | 126 data bytes
//   sectors 1 .. 207     file data; free sectors are chained to each other as well (sector 0
//                        is on no chain: a chain's end pointer is 0, so 0 is never a next sector)
//   sector 224 on        the table file, its chain running 224, 225, ...
//
//   table file data:  "VFT2" | block size (1) = 16 | sector size (1) = 128 | sector count (2)
//                     | first free sector (2) | format version (2) = 2 | entry count (2)
//                     | per entry: first sector (2), stored size (2), name (Latin-1), 0x00,
//                       date as an 8-byte IEEE double of days since 1899-12-30, low byte first
//                     | 0x00
//
//   stored file:      zlib stream (level 9) of: text length (4, low byte first) | text
#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace headsim {

struct StoredFileEntry {
    QString FileName;
    int FirstSector = 0;
    int FileSize = 0;  // stored (compressed) size in bytes
    double DateTime = 0;
};

struct FileTable {
    QByteArray Signature;  // "VFT2" or "VFAT"
    int BlockSize = 0;
    int SectorSize = 0;
    int SectorCount = 0;
    int FirstFreeSector = 0;
    int Version = 0;
    QList<StoredFileEntry> Entries;
};

class HeadFileStore {
public:
    static constexpr int SectorSize = 128;
    static constexpr int UsefulSectorSize = SectorSize - 2;
    static constexpr int BlockSize = 16;
    static constexpr int SectorCount = 208;
    static constexpr int TableSector = 224;
    static constexpr int TableAddress = TableSector * SectorSize;  // 0x7000
    static constexpr int SectorTotal = 256;
    static constexpr int MemorySize = SectorTotal * SectorSize;
    static constexpr int FormatVersion = 2;

    // A freshly formatted, empty store.
    HeadFileStore();

    // Erases everything and writes an empty table with every data sector on the free chain.
    void Format();
    // Stores already compressed bytes under the name, taking sectors from the free chain as
    // the engine does, and rewrites the table. False when the store is full or unformatted.
    bool AddFile(const QString& fileName, const QByteArray& storedBytes, double dateTime);

    // Bytes from the image; addresses beyond the memory read as erased (0xFF).
    QByteArray Read(int address, int count) const;
    // Writes into the image; false (and nothing written) when any byte would fall outside.
    bool Write(int address, QByteArrayView bytes);

    const QByteArray& Image() const { return FImage; }
    // Replaces the image (a saved store); false when the size is not the memory size.
    bool SetImage(const QByteArray& image);

    // The table as the image holds it now, or nothing when it is not formatted or damaged.
    std::optional<FileTable> Table() const;
    // The stored bytes of the named file (case ignored), following its sector chain.
    std::optional<QByteArray> StoredBytes(const QString& fileName) const;

private:
    int NextSector(int sector) const;
    void SetNextSector(int sector, int next);
    void WriteTable(const FileTable& table);
    QByteArray ReadChain(int firstSector, int maxBytes) const;

    QByteArray FImage;
};

// The compressed form a stored file takes, and back. Nothing when the bytes are not such a
// stream or its length prefix disagrees with its content.
QByteArray CompressStoredFile(QByteArrayView text);
std::optional<QByteArray> DecompressStoredFile(QByteArrayView stored);

}  // namespace headsim
