/*
 * Keeps the head's file store as one byte image of 256 sectors of 128 bytes, each opening with a
 * high-byte-first pointer to the next sector of its chain. Files, the free list and the table are
 * all such chains. Format lays out the free chain and an empty table. AddFile takes sectors from
 * the head of the free chain, writes the data, moves the free pointer on and rewrites the table.
 * Table and StoredBytes parse the image afresh on every call, so bytes put in by Write or SetImage
 * show up in their next answer.
 */
#include "tools/headsim/HeadFileStore.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include <QtEndian>

#include "foundation/ByteReader.h"

namespace headsim {

namespace {

// Format and AddFile write only the newer signature; Table also accepts the older one, whose
// tables carry no version word and no dates.
constexpr char SignatureV2[] = "VFT2";
constexpr char SignatureV1[] = "VFAT";
// No text the head stores comes near this; it only bounds what a damaged stream may claim.
constexpr qsizetype MaxInflatedSize = 16 * 1024 * 1024;

// Only the low 16 bits go out, high byte first, so a value above 0xFFFF loses its upper bits.
void AppendWord(QByteArray& out, int value) {
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

}  // namespace

// Formatting here means Table can parse even a fresh store.
HeadFileStore::HeadFileStore() {
    Format();
}

void HeadFileStore::Format() {
    // Erased memory reads 0xFF; formatting writes the data sectors and the table. A chain ends
    // at pointer 0, so sector 0 could never follow another sector: it is kept out of every
    // chain, and the free chain runs from sector 1.
    FImage = QByteArray(MemorySize, static_cast<char>(0xFF));
    // Only the 208 data sectors are zeroed and linked; sectors 208 to 255 stay 0xFF except for
    // those WriteTable fills.
    for (int sector = 0; sector < SectorCount; ++sector) {
        std::memset(FImage.data() + sector * SectorSize, 0, SectorSize);
        // Example: sector 1 points to 2, up to 206 pointing to 207; 207 (since 208 is not below
        // SectorCount) and sector 0 both get 0.
        SetNextSector(sector, sector > 0 && sector + 1 < SectorCount ? sector + 1 : 0);
    }
    FileTable table;
    table.Signature = SignatureV2;
    table.BlockSize = BlockSize;
    table.SectorSize = SectorSize;
    table.SectorCount = SectorCount;
    // Matches the chain laid out above, which starts at sector 1.
    table.FirstFreeSector = 1;
    table.Version = FormatVersion;
    WriteTable(table);
}

bool HeadFileStore::AddFile(const QString& fileName, const QByteArray& storedBytes, double dateTime) {
    std::optional<FileTable> table = Table();
    // The size is checked because the table keeps it as a 2-byte word.
    if (!table || storedBytes.size() > 0xFFFF) {
        return false;
    }
    // Rounds up to whole sectors, with at least one so an empty file still owns a sector. Example:
    // 300 bytes gives (300 + 125) / 126 = 3 sectors.
    const int needed = std::max<int>(1, (storedBytes.size() + UsefulSectorSize - 1) / UsefulSectorSize);
    QList<int> sectors;
    int sector = table->FirstFreeSector;
    for (int i = 0; i < needed; ++i) {
        // A damaged free chain can point outside the data sectors or loop back; both end in false
        // before anything is written.
        if (sector < 0 || sector >= SectorCount || sectors.contains(sector)) {
            return false;
        }
        sectors.append(sector);
        if (i + 1 < needed) {
            sector = NextSector(sector);
            // The free chain ran out before enough sectors were found: the store is full.
            if (sector == 0) {
                return false;
            }
        }
    }
    // This must be read before the loop below sets the last taken sector's pointer to 0.
    const int firstFree = NextSector(sectors.last());
    for (int i = 0; i < needed; ++i) {
        char* base = FImage.data() + sectors[i] * SectorSize;
        // Zeroing first leaves zeros, not old bytes, after the file's end in its last sector.
        std::memset(base + 2, 0, UsefulSectorSize);
        const QByteArray chunk = storedBytes.mid(i * UsefulSectorSize, UsefulSectorSize);
        std::memcpy(base + 2, chunk.constData(), static_cast<size_t>(chunk.size()));
        SetNextSector(sectors[i], i + 1 < needed ? sectors[i + 1] : 0);
    }
    table->FirstFreeSector = firstFree;
    // Names are not checked for duplicates; StoredBytes returns the first entry that matches.
    table->Entries.append({fileName, sectors.first(), static_cast<int>(storedBytes.size()), dateTime});
    WriteTable(*table);
    return true;
}

QByteArray HeadFileStore::Read(int address, int count) const {
    // A negative count gives an empty result.
    QByteArray out(std::max(count, 0), static_cast<char>(0xFF));
    for (int i = 0; i < out.size(); ++i) {
        const int at = address + i;
        if (at >= 0 && at < MemorySize) {
            out[i] = FImage[at];
        }
    }
    return out;
}

bool HeadFileStore::Write(int address, QByteArrayView bytes) {
    // The whole range is checked first, so a failed write leaves the image unchanged.
    if (address < 0 || address + bytes.size() > MemorySize) {
        return false;
    }
    std::memcpy(FImage.data() + address, bytes.data(), static_cast<size_t>(bytes.size()));
    return true;
}

bool HeadFileStore::SetImage(const QByteArray& image) {
    // Only the size is checked; a damaged image makes Table return nothing.
    if (image.size() != MemorySize) {
        return false;
    }
    FImage = image;
    return true;
}

int HeadFileStore::NextSector(int sector) const {
    const auto* p = reinterpret_cast<const uchar*>(FImage.constData() + sector * SectorSize);
    // The sector's first two bytes, high byte first; callers check the sector number before
    // asking.
    return qFromBigEndian<quint16>(p);
}

void HeadFileStore::SetNextSector(int sector, int next) {
    qToBigEndian<quint16>(static_cast<quint16>(next), FImage.data() + sector * SectorSize);
}

// Appends the 126 data bytes of each sector until maxBytes is reached, a pointer is 0 or out of
// range, or SectorTotal hops have passed, then trims. Example: a 300-byte file spans three
// sectors, 378 bytes, cut to 300. A short chain gives fewer bytes.
QByteArray HeadFileStore::ReadChain(int firstSector, int maxBytes) const {
    QByteArray out;
    int sector = firstSector;
    // A damaged chain may loop; no chain is longer than the memory has sectors.
    for (int hops = 0; hops < SectorTotal && out.size() < maxBytes; ++hops) {
        if (sector < 0 || sector >= SectorTotal) {
            break;
        }
        out.append(FImage.constData() + sector * SectorSize + 2, UsefulSectorSize);
        sector = NextSector(sector);
        if (sector == 0) {
            break;
        }
    }
    return out.left(maxBytes);
}

void HeadFileStore::WriteTable(const FileTable& table) {
    QByteArray data = table.Signature;
    data.append(static_cast<char>(table.BlockSize));
    data.append(static_cast<char>(table.SectorSize));
    AppendWord(data, table.SectorCount);
    AppendWord(data, table.FirstFreeSector);
    // Version word and dates go out only for the newer signature, and dates only when Version is
    // above 0.
    const bool dated = table.Signature == SignatureV2;
    if (dated) {
        AppendWord(data, table.Version);
    }
    AppendWord(data, static_cast<int>(table.Entries.size()));
    for (const StoredFileEntry& entry : table.Entries) {
        AppendWord(data, entry.FirstSector);
        AppendWord(data, entry.FileSize);
        data.append(entry.FileName.toLatin1());
        data.append('\0');
        if (dated && table.Version > 0) {
            char date[8];
            qToLittleEndian<double>(entry.DateTime, date);
            data.append(date, 8);
        }
    }
    // A final zero byte ends the table.
    data.append('\0');

    // Sectors for the table, rounded up, capped at the 32 from 224 to the end of memory; bytes
    // past that are not written.
    const int sectors = std::min<int>(
        SectorTotal - TableSector, std::max<int>(1, (data.size() + UsefulSectorSize - 1) / UsefulSectorSize));
    for (int i = 0; i < sectors; ++i) {
        const int sector = TableSector + i;
        char* base = FImage.data() + sector * SectorSize;
        std::memset(base + 2, 0, UsefulSectorSize);
        const QByteArray chunk = data.mid(i * UsefulSectorSize, UsefulSectorSize);
        std::memcpy(base + 2, chunk.constData(), static_cast<size_t>(chunk.size()));
        // The table's chain runs through consecutive sectors, the last with pointer 0.
        SetNextSector(sector, i + 1 < sectors ? sector + 1 : 0);
    }
}

std::optional<FileTable> HeadFileStore::Table() const {
    // MemorySize as the limit lets only the chain's own end stop the read.
    const QByteArray data = ReadChain(TableSector, MemorySize);
    TByteReader reader(data);
    FileTable table;
    table.Signature = reader.Bytes(4);
    if (table.Signature != SignatureV2 && table.Signature != SignatureV1) {
        return std::nullopt;
    }
    table.BlockSize = reader.Byte();
    table.SectorSize = reader.Byte();
    table.SectorCount = reader.Word();
    table.FirstFreeSector = reader.Word();
    if (table.Signature == SignatureV2) {
        table.Version = reader.Word();
    }
    const int count = reader.Word();
    // The entry loop also stops when the reader runs short, and then the whole table is rejected
    // below.
    for (int i = 0; i < count && !reader.Short(); ++i) {
        StoredFileEntry entry;
        entry.FirstSector = reader.Word();
        entry.FileSize = reader.Word();
        entry.FileName = QString::fromLatin1(reader.ZeroTerminated());
        // Tables with the older signature leave Version at 0, so their entries get no date.
        if (table.Version > 0) {
            const QByteArray date = reader.Bytes(8);
            if (date.size() == 8) {
                entry.DateTime = qFromLittleEndian<double>(date.constData());
            }
        }
        table.Entries.append(entry);
    }
    if (reader.Short()) {
        return std::nullopt;
    }
    return table;
}

std::optional<QByteArray> HeadFileStore::StoredBytes(const QString& fileName) const {
    const std::optional<FileTable> table = Table();
    if (!table) {
        return std::nullopt;
    }
    for (const StoredFileEntry& entry : table->Entries) {
        // Names match ignoring case.
        if (entry.FileName.compare(fileName, Qt::CaseInsensitive) == 0) {
            const QByteArray bytes = ReadChain(entry.FirstSector, entry.FileSize);
            // A chain holding fewer bytes than the table records means damage, so nothing is
            // returned.
            if (bytes.size() != entry.FileSize) {
                return std::nullopt;
            }
            return bytes;
        }
    }
    return std::nullopt;
}

QByteArray CompressStoredFile(QByteArrayView text) {
    // Example: text "abc" becomes 03 00 00 00 61 62 63 before compression.
    QByteArray plain(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(text.size()), plain.data());
    plain.append(text.data(), text.size());
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(plain.constData()), static_cast<uLong>(plain.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        // An empty result means failure; StoreTextFile treats it that way.
        return {};
    }
    out.resize(static_cast<qsizetype>(size));
    return out;
}

std::optional<QByteArray> DecompressStoredFile(QByteArrayView stored) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(stored.size());
    QByteArray plain;
    char buffer[4096];
    int result = Z_OK;
    // The size test runs before each step, so output can pass MaxInflatedSize by at most one
    // 4096-byte buffer; a stop there leaves result at Z_OK and fails below.
    while (result == Z_OK && plain.size() <= MaxInflatedSize) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        plain.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    // A truncated or corrupt stream never reaches Z_STREAM_END.
    if (result != Z_STREAM_END || plain.size() < 4) {
        return std::nullopt;
    }
    const quint32 length = qFromLittleEndian<quint32>(plain.constData());
    // The prefix must equal the text length exactly, or the bytes are rejected.
    if (length != static_cast<quint32>(plain.size() - 4)) {
        return std::nullopt;
    }
    return plain.mid(4);
}

}  // namespace headsim
