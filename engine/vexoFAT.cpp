/*
 * Holds the head's file table: it reads the table header and the table file, writes the table back
 * in the V2 layout, and answers directory listings. It also follows files through the head's
 * memory as chains of sectors, each sector starting with a two-byte pointer to the next one. For
 * reading, StartChain is followed by SegmentLoaded for each segment and SectorLoaded for each
 * sector. For writing, SectorWrite picks a sector's next pointer and SegmentWrite cuts the sector
 * into segments of VexoSectorSize bytes. TSectorChain rejects a pointer that is out of range or
 * points back into the chain.
 */
#include "engine/vexoFAT.h"

#include <algorithm>
#include <memory>

#include <QtEndian>

#include "foundation/ByteReader.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"

namespace {

// V2 adds a two-byte version word after the geometry; TableFile always writes V2, and Initialize
// and Read accept either signature.
const QByteArray SignatureV1 = QByteArrayLiteral("VFAT");
const QByteArray SignatureV2 = QByteArrayLiteral("VFT2");
const QString Backslash = QStringLiteral("\\");

QString InvalidNextPointer() {
    return QStringLiteral("Invalid fat next pointer!");
}

// The folder a directory path names, as the names in the table start: "\" appended when
// missing; names carry no leading "\", so the root is the empty prefix.
QString FolderOf(const QString& Path) {
    // Example: "\data" gives "data\", while both "" and "\" give the empty root prefix.
    QString folder = Path;
    if (!folder.endsWith(Backslash)) {
        folder += Backslash;
    }
    while (folder.startsWith(Backslash)) {
        folder.remove(0, 1);
    }
    return folder;
}

[[noreturn]] void RaiseDamaged(const QString& What) {
    throw Exception(QStringLiteral("Damaged FAT: ") + What);
}

}  // namespace

// ---- TSectorChain ----

void TSectorChain::Start() {
    FVisited.clear();
    FLength = 0;
}

void TSectorChain::Enter(int Sector, int Limit) {
    // A sector entered twice in one chain throws, so a circular next pointer cannot loop forever;
    // FLength counts the sectors entered.
    if (Sector < 0 || Sector > Limit) {
        throw Exception(InvalidNextPointer());
    }
    // The visited flags grow only as far as the highest sector seen, not up to Limit.
    if (static_cast<size_t>(Sector) >= FVisited.size()) {
        FVisited.resize(static_cast<size_t>(Sector) + 1, false);
    }
    if (FVisited[static_cast<size_t>(Sector)]) {
        throw Exception(Format("Sector chain loops at sector %d", {Sector}));
    }
    FVisited[static_cast<size_t>(Sector)] = true;
    ++FLength;
}

// ---- TFat ----

TFat::TFat()
    : TAdvancedListOf<TFatEntry>(true) {
    FFieldTitles = {QStringLiteral("File name")};
    SetDefaultGeometry();
}

void TFat::SetDefaultGeometry() {
    SectorSize = DefaultSectorSize;
    VexoSectorSize = DefaultVexoSectorSize;
    // A logical sector is SectorSegments head transfers of VexoSectorSize bytes; UsefulSectorSize
    // leaves out the two pointer bytes at its start.
    SectorSegments = SectorSize / VexoSectorSize;
    UsefulSectorSize = SectorSize - 2;
    SectorCount = DefaultSectorCount;
    FATOffset = DefaultFATOffset;
    MaxSector = DefaultMaxSector;
    LoadedVersion = 0;
}

void TFat::Clear() {
    TAdvancedListOf<TFatEntry>::Clear();
    State = fsUnknown;
    SetDefaultGeometry();
    FirstFreeSector = 0;
}

bool TFat::Initialize(const QByteArray& Header) {
    // Clearing first means a header with an unknown signature returns false with the default
    // geometry, an empty list and fsUnknown. Header layout: signature at bytes 2..5, segment size
    // at 6, sector size at 7, then words at 8 (sector count), 10 (first free sector) and 12 (V2
    // version).
    Clear();
    const QByteArray signature = Header.mid(2, 4);
    if (signature != SignatureV1 && signature != SignatureV2) {
        return false;
    }
    const int vexoSectorSize = ByteAt(Header, 6);
    const int sectorSize = ByteAt(Header, 7);
    // A segment must hold the two pointer bytes and a sector at least one data byte; the
    // header of an erased or foreign memory would otherwise divide by zero or read nothing.
    if (vexoSectorSize < 2 || sectorSize < 3 || sectorSize < vexoSectorSize) {
        throw Exception(Format("Invalid FAT geometry: vexo sector size %d, logical sector size %d",
                               {vexoSectorSize, sectorSize}));
    }
    VexoSectorSize = vexoSectorSize;
    SectorSize = sectorSize;
    SectorCount = WordAt(Header, 8);
    FirstFreeSector = WordAt(Header, 10);
    LoadedVersion = signature == SignatureV2 ? WordAt(Header, 12) : 0;
    SectorSegments = SectorSize / VexoSectorSize;
    UsefulSectorSize = SectorSize - 2;
    // Cleared again, so that the geometry just read does not outlive the failure.
    if (FirstFreeSector >= SectorCount) {
        Clear();
        throw Exception(QStringLiteral("Invalid first free sector"));
    }
    return true;
}

bool TFat::Read(const QByteArray& Text) {
    // Only the entries are cleared; the geometry stays as Initialize left it. State is fsError
    // until the end, so any throw below leaves fsError.
    TAdvancedListOf<TFatEntry>::Clear();
    if (Text.isEmpty()) {
        State = fsError;
        return false;
    }
    State = fsError;
    TByteReader reader(Text);
    const QByteArray signature = reader.Bytes(4);
    if (signature != SignatureV1 && signature != SignatureV2) {
        RaiseDamaged(QStringLiteral("the table file has no table signature"));
    }
    // These six bytes are the two size bytes and the sector-count and first-free words.
    reader.Bytes(6);  // geometry, as the header read at FATOffset gave it
    const int version = signature == SignatureV2 ? reader.Word() : 0;
    const int count = reader.Word();
    // Short() is checked after the fixed fields and again after each entry, so a table cut at any
    // point throws.
    if (reader.Short()) {
        RaiseDamaged(QStringLiteral("the table header is cut short"));
    }
    std::vector<std::unique_ptr<TFatEntry>> entries;
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<TFatEntry>();
        entry->FirstSector = reader.Word();
        entry->FileSize = reader.Word();
        entry->FileName = QString::fromLatin1(reader.ZeroTerminated());
        // V1 entries carry no date, so their DateTime keeps its default.
        if (version > 0) {
            const QByteArray date = reader.Bytes(8);
            if (date.size() == 8) {
                entry->DateTime = qFromLittleEndian<double>(date.constData());
            }
        }
        if (reader.Short()) {
            RaiseDamaged(Format("entry %d of %d runs past the end of the table", {i + 1, count}));
        }
        entry->Complete = true;
        entries.push_back(std::move(entry));
    }
    // New entries cannot be in the list yet: appended without Add's search for a duplicate,
    // which made reading a table quadratic in its entries.
    for (auto& entry : entries) {
        AppendItem(entry.release());
    }
    LoadedVersion = version;
    State = fsLoaded;
    return true;
}

// Big-endian: 0x0102 becomes the bytes 01 02. Every word in the table file goes through this.
QByteArray TFat::AddressToString(quint16 Address) {
    QByteArray out(2, '\0');
    qToBigEndian<quint16>(Address, out.data());
    return out;
}

QByteArray TFat::TableFile() const {
    // The layout is the one Read parses: the V2 signature, geometry, WrittenVersion and count,
    // then for each entry its first sector, size, Latin-1 name ending in 0 and an 8-byte
    // little-endian date, and finally one 0 byte.
    QByteArray data = SignatureV2;
    data.append(static_cast<char>(VexoSectorSize));
    data.append(static_cast<char>(SectorSize));
    data.append(AddressToString(static_cast<quint16>(SectorCount)));
    data.append(AddressToString(static_cast<quint16>(FirstFreeSector)));
    data.append(AddressToString(WrittenVersion));
    data.append(AddressToString(static_cast<quint16>(Count())));
    for (int i = 0; i < Count(); ++i) {
        const TFatEntry* entry = Items(i);
        data.append(AddressToString(static_cast<quint16>(entry->FirstSector)));
        data.append(AddressToString(static_cast<quint16>(entry->FileSize)));
        data.append(entry->FileName.toLatin1());
        data.append('\0');
        char date[8];
        qToLittleEndian<double>(entry->DateTime, date);
        data.append(date, 8);
    }
    data.append('\0');
    return data;
}

QString TFat::FATString() const {
    return Base64Encode(TableFile());
}

// The first case-insensitive match in list order; with CompleteOnly false, files still being
// written are found too.
TFatEntry* TFat::FindFile(const QString& Name, bool CompleteOnly) const {
    for (int i = 0; i < Count(); ++i) {
        TFatEntry* entry = Items(i);
        if ((entry->Complete || !CompleteOnly) && entry->FileName.compare(Name, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return nullptr;
}

int TFat::FreeSectors() const {
    int used = 0;
    for (int i = 0; i < Count(); ++i) {
        // Each file is rounded up to whole sectors. With a 254-byte UsefulSectorSize, 255 bytes
        // take 2 sectors and a 0-byte file adds none.
        used += (Items(i)->FileSize + UsefulSectorSize - 1) / UsefulSectorSize;
    }
    return SectorCount - used;
}

int TFat::FreeBytes() const {
    // Free space counts whole sectors, their pointer bytes included.
    return FreeSectors() * SectorSize;
}

int TFat::SectorsFor(int Size) const {
    // Always at least one sector, so even an empty file occupies one when written.
    return std::max(1, (Size + UsefulSectorSize - 1) / UsefulSectorSize);
}

TFatEntry* TFat::CreateFile(const QString& Name, int Size) {
    // The table stores names as Latin-1 ending in 0x00 and sizes in two bytes; anything else
    // would be written as a different name or size than the one given.
    const bool latin1 = std::all_of(Name.begin(), Name.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (Name.isEmpty() || Name.contains(QChar(0)) || !latin1) {
        throw Exception(Format("Invalid file name \"%s\"", {Name}));
    }
    if (Size < 0 || Size > 0xFFFF) {
        throw Exception(Format("File \"%s\" is too large for the head (%d bytes)", {Name, Size}));
    }
    // The entry starts at the first free sector and stays incomplete until Complete is called with
    // its name.
    auto entry = new TFatEntry;
    entry->FileName = Name;
    entry->FirstSector = FirstFreeSector;
    entry->FileSize = Size;
    entry->DateTime = Now();
    entry->Complete = false;
    Add(entry);
    return entry;
}

void TFat::Complete(const QString& Name) {
    for (int i = 0; i < Count(); ++i) {
        TFatEntry* entry = Items(i);
        // Only the first incomplete entry with this name is marked; an unknown name changes
        // nothing.
        if (!entry->Complete && entry->FileName.compare(Name, Qt::CaseInsensitive) == 0) {
            entry->Complete = true;
            Changed();
            return;
        }
    }
}

std::vector<const TFatEntry*> TFat::EntriesIn(const QString& Folder, bool Directly) const {
    std::vector<const TFatEntry*> entries;
    for (int i = 0; i < Count(); ++i) {
        const TFatEntry* entry = Items(i);
        if (!entry->FileName.startsWith(Folder, Qt::CaseInsensitive)) {
            continue;
        }
        // Directly drops names with another backslash after the prefix. For "settings\",
        // "settings\a.xml" stays and "settings\sub\b.xml" goes; the root keeps only names without
        // a backslash.
        if (Directly && entry->FileName.indexOf(Backslash, Folder.size()) >= 0) {
            continue;
        }
        entries.push_back(entry);
    }
    return entries;
}

QString TFat::Dir(const QString& Path) const {
    const QString folder = FolderOf(Path);
    QString text;
    for (const TFatEntry* entry : EntriesIn(folder, true)) {
        // The folder prefix is cut off; Trim removes the trailing CR LF.
        text += entry->FileName.mid(folder.size()) + QStringLiteral("\r\n");
    }
    return Trim(text);
}

QString TFat::VerboseDir(const QString& Path) const {
    QString text = QStringLiteral("File name\tFile size\tFirst sector\r\n");
    // Full names are listed, subfolders included, followed by the free-space summary.
    for (const TFatEntry* entry : EntriesIn(FolderOf(Path), false)) {
        text += Format("%s\t%d\t%d\r\n", {entry->FileName, entry->FileSize, entry->FirstSector});
    }
    text += QStringLiteral("-------------\r\n");
    text += Format("%d bytes in %d sectors free, first free sector %d",
                   {FreeBytes(), FreeSectors(), FirstFreeSector});
    return Trim(text);
}

QString TFat::DetailedDir(const QString& Path) const {
    // Only this listing refuses a table that did not load.
    if (State != fsLoaded) {
        return QStringLiteral("!FAT error: FAT invalid or not formatted!");
    }
    const QString folder = FolderOf(Path);
    QString text;
    for (const TFatEntry* entry : EntriesIn(folder, true)) {
        text += Format("%s;%d;%s\r\n", {entry->FileName.mid(folder.size()), entry->FileSize,
                                        DateTimeToStr(entry->DateTime, LocalFormat())});
    }
    return Trim(text);
}

// ---- Reading chains ----

void TFat::StartChain(int FirstSector, int Limit) {
    // A negative Limit means MaxSector; the chain restarts so that sectors of an earlier file do
    // not count as visited.
    FChain.Start();
    FChain.Enter(FirstSector, Limit < 0 ? MaxSector : Limit);
}

int TFat::SegmentLoaded(int Sector, int Segment, const QByteArray& Reply) {
    // A head that answers short or long would shift every later byte of the file; the
    // segment keeps its size, missing bytes reading as 0.
    QByteArray bytes = Reply.left(VexoSectorSize);
    if (bytes.size() < VexoSectorSize) {
        bytes.append(QByteArray(VexoSectorSize - bytes.size(), '\0'));
    }
    // Segment 0 opens a sector: its first two bytes are the next pointer and stay out of Data,
    // though BytesRead counts them.
    if (Segment == 0) {
        LoadedSector.Address = static_cast<quint16>(Sector);
        LoadedSector.NextSector = static_cast<quint16>(WordAt(bytes, 0));
        LoadedSector.Data = bytes.mid(2);
        LoadedSector.BytesRead = static_cast<quint16>(bytes.size());
    } else {
        LoadedSector.Data += bytes;
        LoadedSector.BytesRead = static_cast<quint16>(LoadedSector.BytesRead + bytes.size());
    }
    LoadedSector.Valid = true;
    if (LoadingFileSize <= 0) {
        return -1;
    }
    // Example: LoadingFileSize 1000, 500 bytes already in LoadedFile and 250 in this sector give
    // 75. At 100 the size is zeroed, so later segments return -1.
    const qint64 done = LoadedFile.size() + LoadedSector.Data.size();
    const int percent = static_cast<int>(std::min<qint64>(100, 100 * done / LoadingFileSize));
    if (percent >= 100) {
        LoadingFileSize = 0;
    }
    return percent;
}

int TFat::SectorLoaded() {
    LoadedFile += LoadedSector.Data;
    const int next = LoadedSector.NextSector;
    // A next pointer of 0 ends the file; any other value is range- and loop-checked before it is
    // followed.
    if (next != 0) {
        FChain.Enter(next, MaxSector);
    }
    return next;
}

// ---- Writing chains ----

TSectorWrite TFat::SectorWrite(const QByteArray& Data) {
    const int sector = LoadedSector.Address;
    // More data than one sector holds means the chain must go on past this sector.
    const bool continues = Data.size() > UsefulSectorSize;
    int next = 0;
    // Inside the data area the sector was read from the free chain, and its own pointer names the
    // next sector. When the file ends here, the free chain now starts at that pointer.
    if (sector < SectorCount) {
        FWriteChain.Enter(sector, SectorCount - 1);
        if (continues) {
            // File data follows the free chain. A pointer leaving the data area would write
            // into the table's own sectors; a chain ending here means the store is full.
            next = LoadedSector.NextSector;
            if (next == 0 || next >= SectorCount) {
                throw Exception(InvalidNextPointer());
            }
        } else {
            FirstFreeSector = LoadedSector.NextSector;
        }
    } else {
        FWriteChain.Enter(sector, MaxSector);
        // Beyond the data area, sectors follow one another consecutively.
        next = continues ? sector + 1 : 0;
    }
    if (next > MaxSector) {
        throw Exception(InvalidNextPointer());
    }
    FWrittenNextSector = next;
    TSectorWrite write;
    // Byte address: sector 3 with 256-byte sectors is 768.
    write.Address = sector * SectorSize;
    write.Bytes = AddressToString(static_cast<quint16>(next)) + Data;
    write.NextSector = next;
    return write;
}

TSegmentWrite TFat::SegmentWrite(int Address, const QByteArray& Data) const {
    // Example: 256-byte sectors, 64-byte segments, Address 700 and 200 bytes of data. sectorEnd is
    // 768 and 64 bytes are written, with 764 next; at 764 only 4 bytes fit, and NextAddress -1
    // marks the sector as done.
    const int sectorEnd = (Address / SectorSize + 1) * SectorSize;
    const int count =
        static_cast<int>(std::min<qsizetype>({VexoSectorSize, sectorEnd - Address, Data.size()}));
    TSegmentWrite write;
    write.Address = Address;
    write.Chunk = Data.left(count);
    write.Rest = Data.mid(count);
    write.NextAddress = Address + count < sectorEnd ? Address + count : -1;
    return write;
}

int TFat::WritingProgress(int Remaining) const {
    if (WritingFileName.isEmpty() || WritingFileSize <= 0) {
        return -1;
    }
    // Example: 1000 bytes with 250 remaining gives 75. The result is clamped to 0..100, and -1 is
    // returned when no file is being written.
    const qint64 done = static_cast<qint64>(WritingFileSize) - Remaining;
    return static_cast<int>(std::clamp<qint64>(100 * done / WritingFileSize, 0, 100));
}

QString TFat::GetItemText(int index, int field) const {
    // Only field 0, the one titled in the constructor, has text.
    return field == 0 ? Items(index)->FileName : QString();
}
