// The head's file store: the formatted table and the settings file a new head carries, and
// memory writes that the engine makes, read back through the same opcodes.
#include "tools/headsim/HeadFileStore.h"

#include <zlib.h>

#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include "tools/headsim/HeadModel.h"

using namespace headsim;

namespace {

QByteArray Word(int value) {
    return QByteArray().append(static_cast<char>(value >> 8)).append(static_cast<char>(value & 0xFF));
}

QByteArray ReadBlock(HeadModel& head, int address, int count) {
    const HeadReply reply =
        head.Handle(opReadMemBlock, Word(address) + QByteArray(1, static_cast<char>(count)));
    EXPECT_EQ(reply.kind, HeadReply::Ack);
    return reply.data;
}

// Writes the bytes in 16-byte blocks, as the engine's segment writes do.
void WriteBlocks(HeadModel& head, int address, const QByteArray& bytes) {
    for (qsizetype at = 0; at < bytes.size(); at += 16) {
        const QByteArray block = bytes.mid(at, 16);
        const QByteArray params =
            Word(address + static_cast<int>(at)) + QByteArray(1, static_cast<char>(block.size())) + block;
        ASSERT_EQ(head.Handle(opWriteMemBlock, params).kind, HeadReply::Ack);
    }
}

int WordAt(const QByteArray& bytes, int at) {
    return (static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]);
}

double DaysNow() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(QDateTime::currentDateTime()) / 86400000.0;
}

}  // namespace

TEST(HeadFileStore, NewHeadHasAFormattedTableWithTheSettingsFile) {
    HeadModel head;
    // The engine reads the 16 header bytes at 0x7000 first.
    const QByteArray header = ReadBlock(head, 0x7000, 16);
    ASSERT_EQ(header.size(), 16);
    EXPECT_EQ(WordAt(header, 0), 0);  // the table fits its first sector
    EXPECT_EQ(header.mid(2, 4), QByteArray("VFT2"));
    EXPECT_EQ(static_cast<quint8>(header[6]), 16);
    EXPECT_EQ(static_cast<quint8>(header[7]), 128);
    EXPECT_EQ(WordAt(header, 8), 208);
    EXPECT_EQ(WordAt(header, 12), 2);  // format version
    EXPECT_EQ(WordAt(header, 14), 1);  // one entry

    const std::optional<FileTable> table = head.Store().Table();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->Entries.size(), 1);
    const StoredFileEntry& entry = table->Entries.first();
    EXPECT_EQ(entry.FileName, QStringLiteral("settings\\settings.xml"));
    // Sector 0 is on no chain: a chain's end pointer is 0, so 0 can never be a next sector.
    EXPECT_EQ(entry.FirstSector, 1);
    EXPECT_EQ(WordAt(head.Store().Read(0, 2), 0), 0);
    EXPECT_NEAR(entry.DateTime, DaysNow(), 1.0);
    const int sectors = (entry.FileSize + 125) / 126;
    EXPECT_EQ(WordAt(header, 10), 1 + sectors);  // first free sector right after the file

    // The stored bytes are the document, compressed the way the head keeps files.
    const std::optional<QByteArray> stored =
        head.Store().StoredBytes(QStringLiteral("SETTINGS\\Settings.xml"));
    ASSERT_TRUE(stored);
    const std::optional<QByteArray> text = DecompressStoredFile(*stored);
    ASSERT_TRUE(text);
    QFile resource(QStringLiteral(":/headsim/settings.xml"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(*text, resource.readAll());
    EXPECT_TRUE(text->contains("<Overall_Settings>"));
    EXPECT_TRUE(text->contains("<Serial_Number>53494D303031</Serial_Number>"));
}

TEST(HeadFileStore, SectorsChainThroughTheirFirstTwoBytes) {
    HeadFileStore store;
    const QByteArray data(300, 'x');  // 126 + 126 + 48 bytes
    ASSERT_TRUE(store.AddFile(QStringLiteral("a.txt"), data, 0));
    EXPECT_EQ(WordAt(store.Read(1 * 128, 2), 0), 2);
    EXPECT_EQ(WordAt(store.Read(2 * 128, 2), 0), 3);
    EXPECT_EQ(WordAt(store.Read(3 * 128, 2), 0), 0);
    // Free sectors stay chained; the table points at the head of that chain.
    EXPECT_EQ(store.Table()->FirstFreeSector, 4);
    EXPECT_EQ(WordAt(store.Read(4 * 128, 2), 0), 5);
    EXPECT_EQ(store.StoredBytes(QStringLiteral("a.txt")), data);

    ASSERT_TRUE(store.AddFile(QStringLiteral("b\\c.txt"), QByteArray(10, 'y'), 45000.5));
    const FileTable table = *store.Table();
    ASSERT_EQ(table.Entries.size(), 2);
    EXPECT_EQ(table.Entries[1].FileName, QStringLiteral("b\\c.txt"));
    EXPECT_EQ(table.Entries[1].FirstSector, 4);
    EXPECT_EQ(table.Entries[1].DateTime, 45000.5);
    EXPECT_EQ(table.FirstFreeSector, 5);
}

TEST(HeadFileStore, MemoryOutsideTheImage) {
    HeadFileStore store;
    EXPECT_EQ(store.Read(HeadFileStore::MemorySize - 2, 4),
              QByteArray::fromHex("FFFF") + QByteArray(2, '\xFF'));
    EXPECT_EQ(store.Read(HeadFileStore::MemorySize - 130, 2),
              QByteArray::fromHex("FFFF"));  // unused sector 255
    EXPECT_FALSE(store.Write(HeadFileStore::MemorySize - 1, QByteArray(2, 'a')));
    EXPECT_FALSE(store.Write(-1, QByteArray(1, 'a')));
    EXPECT_FALSE(store.SetImage(QByteArray(100, '\0')));
}

TEST(HeadFileStore, AFileWrittenThroughMemoryBlocksReadsBack) {
    HeadModel head;
    const int firstFree = head.Store().Table()->FirstFreeSector;
    QByteArray text;
    for (int i = 0; i < 60; ++i) {
        text += QByteArray::number(i * 7919 % 1000) + ' ';
    }
    const QByteArray stored = CompressStoredFile(text);
    ASSERT_GT(stored.size(), 126);  // needs a second sector

    // Data sectors from the free chain, each led by its next-sector pointer.
    const int second = firstFree + 1;
    WriteBlocks(head, firstFree * 128, Word(second) + stored.left(126));
    WriteBlocks(head, second * 128, Word(0) + stored.mid(126));

    // The table written back: header, two entries, terminator.
    const auto entry = [](int first, int size, const QByteArray& name, double date) {
        QByteArray e = Word(first) + Word(size) + name + '\0';
        char bytes[8];
        qToLittleEndian<double>(date, bytes);
        return e + QByteArray(bytes, 8);
    };
    const std::optional<FileTable> before = head.Store().Table();
    const StoredFileEntry& settings = before->Entries.first();
    QByteArray table =
        QByteArray("VFT2") + '\x10' + '\x80' + Word(208) + Word(second + 1) + Word(2) + Word(2);
    table += entry(settings.FirstSector, settings.FileSize, settings.FileName.toLatin1(), settings.DateTime);
    table += entry(firstFree, static_cast<int>(stored.size()), "notes\\run.txt", 45500.25);
    table += '\0';
    WriteBlocks(head, 0x7000, Word(0) + table);

    const std::optional<FileTable> after = head.Store().Table();
    ASSERT_TRUE(after);
    ASSERT_EQ(after->Entries.size(), 2);
    EXPECT_EQ(after->FirstFreeSector, second + 1);
    EXPECT_EQ(after->Entries[1].FileName, QStringLiteral("notes\\run.txt"));
    EXPECT_EQ(after->Entries[1].DateTime, 45500.25);
    EXPECT_EQ(ReadBlock(head, firstFree * 128 + 2, 16), stored.left(16));
    EXPECT_EQ(DecompressStoredFile(*head.Store().StoredBytes(QStringLiteral("notes\\run.txt"))), text);
}

TEST(HeadFileStore, StoredFileFormatIsALengthPrefixedZlibStream) {
    const QByteArray text = "<Settings>\r\n  <Instrument/>\r\n</Settings>\r\n";
    const QByteArray stored = CompressStoredFile(text);
    ASSERT_GE(stored.size(), 2);
    EXPECT_EQ(static_cast<quint8>(stored[0]), 0x78);  // RFC 1950 header, 32 KiB window
    EXPECT_EQ(static_cast<quint8>(stored[1]), 0xDA);  // best compression

    QByteArray plain(256, '\0');
    uLongf size = static_cast<uLongf>(plain.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                         reinterpret_cast<const Bytef*>(stored.data()), static_cast<uLong>(stored.size())),
              Z_OK);
    plain.resize(static_cast<qsizetype>(size));
    EXPECT_EQ(qFromLittleEndian<quint32>(plain.constData()), static_cast<quint32>(text.size()));
    EXPECT_EQ(plain.mid(4), text);
    EXPECT_EQ(DecompressStoredFile(stored), text);
}

TEST(HeadFileStore, DamagedStoredFilesAreRejected) {
    const QByteArray stored = CompressStoredFile("some settings text");
    QByteArray flipped = stored;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);

    QByteArray wrongLength = QByteArray::fromHex("FF000000") + "abc";
    uLongf size = compressBound(static_cast<uLong>(wrongLength.size()));
    QByteArray lying(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(lying.data()), &size,
              reinterpret_cast<const Bytef*>(wrongLength.data()), static_cast<uLong>(wrongLength.size()), 9);
    lying.resize(static_cast<qsizetype>(size));

    for (const QByteArray& bad :
         {QByteArray(), stored.left(stored.size() - 3), flipped, lying, QByteArray("not a zlib stream")}) {
        EXPECT_FALSE(DecompressStoredFile(bad)) << bad.toHex().constData();
    }
}

TEST(HeadFileStore, DamagedTableIsNotATable) {
    HeadFileStore store;
    ASSERT_TRUE(store.Table());
    // Entry count far beyond the names that follow.
    ASSERT_TRUE(store.Write(0x7000 + 2 + 12, Word(500)));
    EXPECT_FALSE(store.Table());
    // A signature the engine does not know.
    store.Format();
    ASSERT_TRUE(store.Write(0x7000 + 2, QByteArray("VFT3")));
    EXPECT_FALSE(store.Table());
    // A table chain that loops on itself still ends.
    store.Format();
    ASSERT_TRUE(store.Write(0x7000, Word(HeadFileStore::TableSector)));
    EXPECT_TRUE(store.Table());
}
