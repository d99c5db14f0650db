// The engine's mirror of the head's file table (unit vexoFAT): the store's geometry, the file
// entries, the sector being read or written, and the rules by which files are laid out as
// chains of sectors. The commands that move these bytes to and from the head are
// FileStoreCommands; everything here works on bytes only, so it runs without a head.
//
// The head's store (numbers high byte first unless noted):
//
//   sector s at byte address s * SectorSize:  next sector of its chain (2; 0 = last) | data
//   sectors 0 .. SectorCount - 1             file data; free sectors form a chain of their own
//   byte address FATOffset (sector FATOffset / SectorSize on)   the table file, its own chain
//
//   table header (16 bytes at FATOffset):  chain pointer (2) | "VFAT" or "VFT2"
//       | VexoSectorSize (1) | SectorSize (1) | SectorCount (2) | FirstFreeSector (2)
//       | format version (2, "VFT2" only) | entry count (2)
//   table file (the data of the table's chain):  the header without the pointer | entry count (2)
//       | per entry: first sector (2), stored size (2), name (Latin-1), 0x00,
//                    and with a format version above 0 the TDateTime (8, IEEE double, low byte first)
//       | 0x00
//   stored file:  zlib stream of (text length (4, low byte first) | text); the entry's size is
//                 the stream's size
//
// Everything read from the head is untrusted: the parsers raise a clear error rather than read
// past the data, and a chain that leaves the store or comes back to a sector is refused.
#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "foundation/AdvancedList.h"
#include "foundation/DateTime.h"

// The sector last read from the head (segment by segment).
struct TSector {
    bool Valid = false;
    quint16 Address = 0;  // sector number
    quint16 NextSector = 0;
    QByteArray Data;  // the sector's data bytes, without the pointer
    quint16 BytesRead = 0;
};

struct TFatEntry {
    QString FileName;  // may contain "\" folders
    int FirstSector = 0;
    int FileSize = 0;  // stored (compressed) size in bytes
    TDateTime DateTime = 0;
    bool Complete = false;  // fully written
};

enum TFATState { fsUnknown, fsLoaded, fsError };

// One sector write: the pointer and data bytes that go to the sector's byte address.
struct TSectorWrite {
    int Address = 0;     // byte address of the sector
    QByteArray Bytes;    // next pointer (2) followed by the data
    int NextSector = 0;  // the pointer written
};

// One segment write of a run of bytes that starts at `Address`.
struct TSegmentWrite {
    int Address = 0;
    QByteArray Chunk;  // what goes to the head now (at most VexoSectorSize bytes)
    QByteArray Rest;   // what is left to write after it
    // Where the rest goes: at NextAddress inside the same sector, or (NextAddress -1) from
    // the start of the next sector of the chain.
    int NextAddress = -1;
};

// Guards one walk along a chain of sectors: a sector outside the store or met a second time
// ends the walk with an error instead of reading or writing on for ever.
class TSectorChain {
public:
    // Forgets the sectors of the previous walk.
    void Start();
    // Enters the sector. Raises "Invalid fat next pointer!" above `Limit`, and a loop error
    // when the walk has been there before.
    void Enter(int Sector, int Limit);
    int Length() const { return FLength; }

private:
    std::vector<bool> FVisited;
    int FLength = 0;
};

class TFat : public TAdvancedListOf<TFatEntry> {
public:
    // The geometry of the store until a table header says otherwise.
    static constexpr int DefaultSectorSize = 128;
    static constexpr int DefaultVexoSectorSize = 16;
    static constexpr int DefaultSectorCount = 208;
    static constexpr int DefaultFATOffset = 0x7000;
    static constexpr int DefaultMaxSector = 256;
    // The header read at FATOffset: pointer, signature, geometry, version, entry count.
    static constexpr int HeaderSize = 16;
    // The format version this engine writes.
    static constexpr int WrittenVersion = 2;

    TFat();

    int SectorSegments = 0;
    int UsefulSectorSize = 0;
    int FirstFreeSector = 0;
    int PreviousFirstFreeSector = 0;
    int SectorSize = 0;
    int VexoSectorSize = 0;
    int SectorCount = 0;
    TFATState State = fsUnknown;
    TSector LoadedSector;
    QString WritingFileName;
    QByteArray LoadedFile;  // data of the file being read
    int MaxSector = 0;
    int FATOffset = 0;
    int WritingFileSize = 0;
    int LoadedVersion = 0;
    int LoadingFileSize = 0;

    // Empties the table: State unknown, the default geometry, FirstFreeSector 0.
    void Clear() override;
    // Takes the geometry from the 16 header bytes read at FATOffset (missing bytes read as 0).
    // False, with the table cleared, unless the signature is "VFAT" or "VFT2". Raises
    // "Invalid first free sector" when FirstFreeSector >= SectorCount, and a geometry error
    // for sizes no store can have; the table is left cleared then.
    bool Initialize(const QByteArray& Header);
    // Parses the table file (the data of the table's chain); every entry is complete.
    // An empty text sets State to error and gives false; damaged data sets State to error,
    // empties the table and raises a text saying what is wrong.
    bool Read(const QByteArray& Text);
    // The table file for the current entries ("VFT2", version 2), Base64-encoded.
    QString FATString() const;
    // The raw table file bytes FATString encodes.
    QByteArray TableFile() const;
    // The first entry of that name (case ignored), skipping incomplete ones when asked.
    TFatEntry* FindFile(const QString& Name, bool CompleteOnly) const;
    int FreeSectors() const;
    int FreeBytes() const;
    // The sectors a file of that stored size takes (at least one).
    int SectorsFor(int Size) const;
    // Adds an incomplete entry at FirstFreeSector, dated now. Raises for a name the table
    // cannot hold (a 0x00, a character outside Latin-1) and for a size above 65535.
    TFatEntry* CreateFile(const QString& Name, int Size);
    // Marks the (first incomplete) entry of that name complete.
    void Complete(const QString& Name);
    // A word as two bytes, high byte first.
    static QByteArray AddressToString(quint16 Address);

    // Directory texts of a folder ("\" appended when missing, case ignored), trimmed:
    // Dir: the names directly in the folder, relative to it, one per line;
    // VerboseDir: a tabbed table of name, size and first sector (every entry for the root
    //   "\"), a rule, and the free space;
    // DetailedDir: "name;size;date-time" per entry directly in the folder (local format), or
    //   "!FAT error: FAT invalid or not formatted!" unless the table is loaded.
    QString Dir(const QString& Path) const;
    QString VerboseDir(const QString& Path) const;
    QString DetailedDir(const QString& Path) const;

    // ---- Reading chains ----

    // The sector the table file starts at.
    int TableSector() const { return FATOffset / SectorSize; }
    // Byte address of segment `Segment` of sector `Sector`.
    int SegmentAddress(int Sector, int Segment) const {
        return Sector * SectorSize + Segment * VexoSectorSize;
    }
    // Starts a walk along a chain that begins at `FirstSector` (checked like a next pointer;
    // `Limit` is the last sector the chain may use, -1: MaxSector).
    void StartChain(int FirstSector, int Limit = -1);
    // A segment the head returned (exactly VexoSectorSize bytes are kept: missing ones read
    // as 0). Segment 0 starts the sector: its first two bytes are the next pointer. Returns the
    // "Reading file" percentage while a file of known size is read, else -1.
    int SegmentLoaded(int Sector, int Segment, const QByteArray& Reply);
    // The sector's segments are in: its data joins LoadedFile. Returns the next sector of the
    // chain, or 0 at its end; raises when the pointer leaves the store or loops.
    int SectorLoaded();
    // Moves the walk on to a sector whose header was read (a deleted file's chain).
    void EnterChain(int Sector, int Limit) { FChain.Enter(Sector, Limit); }

    // ---- Writing chains ----

    // Starts a walk along the sectors a write takes.
    void StartWriteChain() { FWriteChain.Start(); }
    // Writes `Data` into LoadedSector, taking its next pointer as the chain's continuation
    // (the free chain's for file data, the next sector for the table's own area); at a file's
    // last sector FirstFreeSector moves on and the pointer written is 0. Raises
    // "Invalid fat next pointer!" for a pointer outside the store, or when the free chain
    // ends while data is left.
    TSectorWrite SectorWrite(const QByteArray& Data);
    // The next piece of a run of bytes starting at `Address`, cut at the segment size and at
    // the end of the sector.
    TSegmentWrite SegmentWrite(int Address, const QByteArray& Data) const;
    // The sector the rest of a sector write continues in: the pointer last written, or
    // FirstFreeSector when none was.
    int ContinuationSector() const { return FWrittenNextSector != 0 ? FWrittenNextSector : FirstFreeSector; }
    // The "Writing file" percentage with `Remaining` bytes still to go, or -1 when no file
    // is being written.
    int WritingProgress(int Remaining) const;

    QString GetItemText(int index, int field) const override;

private:
    void SetDefaultGeometry();
    // The entries in the folder (a prefix of the names): directly in it, or at any depth.
    std::vector<const TFatEntry*> EntriesIn(const QString& Folder, bool Directly) const;

    TSectorChain FChain;
    TSectorChain FWriteChain;
    int FWrittenNextSector = 0;
};
