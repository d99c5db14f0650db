// The head file store end to end: the engine over a loopback TCP socket against the
// simulated head, whose memory image is checked directly after every change.
#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include "foundation/Folders.h"
#include "foundation/StringUtils.h"
#include "tests/engine/FileStoreRig.h"

namespace filestoretest {
namespace {

using headsim::HeadFileStore;

// The head's memory address of the table header, sector 224 of 128 bytes. Damage cases write at +2
// for the signature, +10 for the first free sector and +14 for the entry count.
constexpr int TableAddress = 0x7000;

// High byte first, as the store keeps pointers and header words: Word(224) gives 0x00 0xE0.
QByteArray Word(int Value) {
    QByteArray bytes(2, '\0');
    qToBigEndian<quint16>(static_cast<quint16>(Value), bytes.data());
    return bytes;
}

// Printable text that deflate cannot shrink much, so that it spans several sectors.
QString NoisyText(int Length, quint32 Seed) {
    // A fixed linear congruential step makes the text depend only on Length and Seed, so a test
    // can rebuild it. sizeof alphabet - 1 leaves out the closing zero byte.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>/=.";
    QString text;
    for (int i = 0; i < Length; ++i) {
        Seed = Seed * 1103515245U + 12345U;
        text += QChar::fromLatin1(alphabet[(Seed >> 16) % (sizeof alphabet - 1)]);
    }
    return text;
}

// SetUp connects the engine to the simulated head. The helpers read the head's memory and table
// directly, so engine replies can be checked against what is stored.
class FileStoreE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Rig.Connect()); }

    HeadFileStore& Store() { return Rig.Head.Model().Store(); }
    // The first two bytes of each 128-byte sector, high byte first.
    int NextOf(int Sector) { return qFromBigEndian<quint16>(Store().Image().constData() + Sector * 128); }
    // The chain from `First` as the head's memory holds it (at most `Max` sectors).
    QList<int> Chain(int First, int Max = 300) {
        // Stops at a zero pointer or after Max sectors, so a loop cannot hang a test and a chain's
        // prefix can be compared.
        QList<int> sectors{First};
        while (sectors.size() < Max && NextOf(sectors.last()) != 0) {
            sectors.append(NextOf(sectors.last()));
        }
        return sectors;
    }
    // Exact match, case included, unlike the engine's commands.
    const headsim::StoredFileEntry* EntryOnHead(const headsim::FileTable& Table, const QString& Name) {
        for (const auto& entry : Table.Entries) {
            if (entry.FileName == Name) {
                return &entry;
            }
        }
        return nullptr;
    }
    // Yields "<missing>" when the file is absent or does not decompress, so comparisons fail
    // visibly.
    QString TextOnHead(const QString& Name) {
        const auto stored = Store().StoredBytes(Name);
        const auto text = stored ? headsim::DecompressStoredFile(*stored) : std::nullopt;
        return text ? QString::fromLatin1(*text) : QStringLiteral("<missing>");
    }
    // Opcode 0xB3 never appears in the read-only test; a command that is refused or only reads
    // must send none.
    int B3Requests() { return Rig.Head.RequestCount(0xB3); }

    TFileStoreRig Rig;
};

// The head's stored document is the reference. The listing logged by READ FAT gives its size and
// first sector 1, the root holds no file, and every request uses 0xB2.
TEST_F(FileStoreE2E, ReadsTheSettingsDocumentAsTheMainWindowDoes) {
    const QString settings = TextOnHead("settings\\settings.xml");
    ASSERT_TRUE(settings.startsWith("<?xml"));
    const int size = static_cast<int>(Store().StoredBytes("settings\\settings.xml")->size());

    EXPECT_EQ(Rig.Ask("read fat"), "OK");
    EXPECT_TRUE(
        Rig.LogContains("FAT loaded, vexo sector size 16, logical sector size 128, sector count 208"));
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("settings\\settings.xml\t%1\t1").arg(size)));
    EXPECT_EQ(Rig.Ask("READ DIR settings"), "settings.xml");
    EXPECT_EQ(Rig.Ask("READ DIR"), "<no data>");
    EXPECT_EQ(Rig.Ask("read file settings\\settings.xml"), settings);
    EXPECT_TRUE(
        Rig.Ask("READ DETAILED_DIR settings").startsWith(QStringLiteral("settings.xml;%1;").arg(size)));

    // The store is reached through its two memory opcodes only, and only read.
    for (const headsim::HeadRequest& request : Rig.Head.Requests()) {
        EXPECT_EQ(request.Opcode, 0xB2);
    }
}

// 900 noisy characters compress to at least 3 sectors, counted as (size + 125) / 126. The file
// starts at the old first free sector, and the new first free sector lies outside the file. CLEAR
// FILE ignores case and puts the file's sectors in front of the free chain, the last linking to
// the previous first free sector. Chain with sectors + 1 compares just that prefix.
TEST_F(FileStoreE2E, AWrittenFileReadsBackIsListedAndItsDeletionFreesItsSectors) {
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    const int firstFree = Store().Table()->FirstFreeSector;
    const QString text = NoisyText(900, 7);

    EXPECT_EQ(Rig.Ask("SET FILE notes\\run1.txt " + text), "OK");
    auto table = Store().Table();
    ASSERT_TRUE(table);
    const auto* entry = EntryOnHead(*table, "notes\\run1.txt");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->FirstSector, firstFree);
    EXPECT_EQ(TextOnHead("notes\\run1.txt"), text);
    const int sectors = (entry->FileSize + 125) / 126;
    ASSERT_GE(sectors, 3);
    const QList<int> fileSectors = Chain(entry->FirstSector);
    EXPECT_EQ(fileSectors.size(), sectors);
    const int freeAfterWrite = table->FirstFreeSector;
    EXPECT_FALSE(fileSectors.contains(freeAfterWrite));

    EXPECT_EQ(Rig.Ask("READ FILE notes\\run1.txt"), text);
    EXPECT_EQ(Rig.Ask("READ DIR notes"), "run1.txt");
    EXPECT_EQ(Rig.Ask("READ DIR settings\\"), "settings.xml");

    EXPECT_EQ(Rig.Ask("CLEAR FILE NOTES\\RUN1.TXT"), "OK");
    table = Store().Table();
    ASSERT_TRUE(table);
    EXPECT_FALSE(EntryOnHead(*table, "notes\\run1.txt"));
    EXPECT_TRUE(EntryOnHead(*table, "settings\\settings.xml"));
    // The file's sectors are now the front of the free chain, followed by the old free chain.
    EXPECT_EQ(table->FirstFreeSector, fileSectors.first());
    EXPECT_EQ(Chain(table->FirstFreeSector, sectors + 1), fileSectors + QList<int>{freeAfterWrite});
    EXPECT_EQ(Rig.Ask("READ DIR notes"), "<no data>");
    EXPECT_EQ(Rig.Ask("READ FILE notes\\run1.txt"), "!Error: File \"notes\\run1.txt\" not found failed");

    // The head's table reads back the same.
    EXPECT_EQ(Rig.Ask("READ FAT"), "OK");
    EXPECT_EQ(Rig.Ask("READ DIR settings"), "settings.xml");
    EXPECT_EQ(Rig.Ask("READ FILE settings\\settings.xml"), TextOnHead("settings\\settings.xml"));
}

// A.TXT replaces a.txt: two entries remain, the new one last and in the new spelling. The leading
// spaces and tab and the trailing space and CRLF are trimmed, the inner CRLF kept. The free chain
// then holds 208 - 1 - used sectors.
TEST_F(FileStoreE2E, WritingAFileAgainReplacesItAndTheTextIsTrimmed) {
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    EXPECT_EQ(Rig.Ask("SET FILE a.txt " + NoisyText(500, 3)), "OK");
    EXPECT_EQ(Rig.Ask("set file A.TXT  \t line one\r\nline two \r\n"), "OK");
    const auto table = Store().Table();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->Entries.size(), 2);
    EXPECT_EQ(table->Entries[1].FileName, "A.TXT");
    EXPECT_EQ(Rig.Ask("READ FILE a.txt"), "line one\r\nline two");
    EXPECT_EQ(Rig.Ask("READ DIR \\"), "A.TXT");
    // Every sector the files do not hold is back on the free chain (all but sector 0, which
    // the head keeps on no chain).
    int used = 0;
    for (const auto& entry : table->Entries) {
        used += (entry.FileSize + 125) / 126;
    }
    EXPECT_EQ(Chain(table->FirstFreeSector).size(), 208 - 1 - used);
}

// The reply is the sector and its pointer; without a number it names the first free sector.
TEST_F(FileStoreE2E, ASectorHeaderNamesTheSectorAndItsSuccessor) {
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    const int firstFree = Store().Table()->FirstFreeSector;
    EXPECT_EQ(Rig.Ask("READ SECTOR_HEADER 3"), QStringLiteral("3 %1").arg(NextOf(3)));
    EXPECT_EQ(Rig.Ask("READ SECTOR_HEADER"), QStringLiteral("%1 %2").arg(firstFree).arg(NextOf(firstFree)));
}

// Six long names make the table longer than one sector, so its chain from 224 takes at least two,
// and a reload finds all seven files.
TEST_F(FileStoreE2E, TheTableGrowsIntoTheSectorAfterItsOwn) {
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names.append(QStringLiteral("measurements\\campaign-2024\\chamber-%1-baseline.txt").arg(i));
        ASSERT_EQ(Rig.Ask(QStringLiteral("SET FILE %1 text number %2").arg(names.last()).arg(i)), "OK");
    }
    const auto table = Store().Table();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Entries.size(), 7);
    EXPECT_GE(Chain(HeadFileStore::TableSector).size(), 2);
    EXPECT_EQ(Rig.Ask("READ FAT"), "OK");
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(Rig.Ask("READ FILE " + names[i]), QStringLiteral("text number %1").arg(i));
    }
    EXPECT_EQ(Rig.Ask("READ FILE settings\\settings.xml"), TextOnHead("settings\\settings.xml"));
}

// The space check comes before any write, so the image is unchanged and no 0xB3 request went out.
TEST_F(FileStoreE2E, AFileTheStoreCannotHoldIsRefusedBeforeAnythingIsWritten) {
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    const QByteArray image = Store().Image();
    const QString reply = Rig.Ask("SET FILE big.txt " + NoisyText(40000, 11));
    EXPECT_TRUE(reply.startsWith("!Error: Not enough free space for file \"big.txt\""))
        << reply.toStdString();
    EXPECT_EQ(Store().Image(), image);
    EXPECT_EQ(B3Requests(), 0);
    EXPECT_EQ(Rig.Ask("READ DIR"), "<no data>");
}

// The space a replaced file frees counts, but nothing is touched before the new text is known
// to fit: a refused replacement leaves the old file where it was.
TEST_F(FileStoreE2E, ReplacingAFileChecksTheSpaceBeforeTheOldOneIsDeleted) {
    const QString name = QStringLiteral("settings\\settings.xml");
    const QString settings = TextOnHead(name);
    const int settingsSectors = (EntryOnHead(*Store().Table(), name)->FileSize + 125) / 126;
    // Everything but five sectors taken by a file the engine never reads.
    constexpr int LeftFree = 5;
    const auto before = Store().Table();
    ASSERT_TRUE(before);
    int used = 0;
    for (const auto& entry : before->Entries) {
        used += (entry.FileSize + 125) / 126;
    }
    // Every sector not held by a file, minus LeftFree, goes to the filler, which the store takes
    // directly; READ FAT afterwards lets the engine see it.
    const int fillerSectors = before->SectorCount - used - LeftFree;
    ASSERT_TRUE(Store().AddFile("filler.bin", QByteArray(fillerSectors * 126, 'f'), 45000));
    // A text whose stored form takes at least `Sectors` sectors.
    const auto textNeeding = [](int Sectors) {
        for (int length = 100;; length += 50) {
            const QString text = NoisyText(length, 13);
            if (headsim::CompressStoredFile(text.toLatin1()).size() > (Sectors - 1) * 126) {
                return text;
            }
        }
    };

    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    const QByteArray image = Store().Image();
    // settingsSectors + 7 sectors exceed the 5 free plus the old file's settingsSectors, so the
    // refusal comes before the old file is deleted.
    const QString reply = Rig.Ask("SET FILE " + name + ' ' + textNeeding(settingsSectors + LeftFree + 2));
    EXPECT_TRUE(reply.startsWith("!Error: Not enough free space for file")) << reply.toStdString();
    EXPECT_EQ(Store().Image(), image);
    EXPECT_EQ(B3Requests(), 0);
    EXPECT_EQ(Rig.Ask("READ FILE " + name), settings);

    // More than is free, but no more than the old file leaves behind.
    const QString fitting = textNeeding(LeftFree + 1);
    // At least 6 sectors is more than the 5 free, but at most settingsSectors + 5, so it fits only
    // with the old file's space counted.
    ASSERT_LE(headsim::CompressStoredFile(fitting.toLatin1()).size(), (settingsSectors + LeftFree) * 126);
    EXPECT_EQ(Rig.Ask("SET FILE " + name + ' ' + fitting), "OK");
    EXPECT_EQ(TextOnHead(name), fitting);
    EXPECT_EQ(Rig.Ask("READ FILE " + name), fitting);
}

// A table the virtual instrument made up (one file at sector 0) must never be written to a
// real head connected afterwards.
TEST(FileStoreVirtualTable, AHeadConnectedAfterTheVirtualInstrumentHasItsOwnTableRead) {
    // With the connection type set here, READ FAT answers OK from a table the engine makes up.
    // After reconnecting to the simulated head, writes must follow the head's own table, keeping
    // the settings bytes and its single entry.
    TFileStoreRig rig;
    rig.Engine->Config.ConnectionType = 2;
    ASSERT_EQ(rig.Ask("READ FAT"), "OK");
    rig.Engine->DisconnectInstrument(false);
    ASSERT_TRUE(rig.Connect());
    HeadFileStore& store = rig.Head.Model().Store();
    const QByteArray settings = *store.StoredBytes("settings\\settings.xml");

    EXPECT_EQ(rig.Ask("SET FILE notes.txt hello"), "OK");
    EXPECT_EQ(store.StoredBytes("settings\\settings.xml"), settings);
    EXPECT_EQ(headsim::DecompressStoredFile(*store.StoredBytes("notes.txt")), "hello");
    EXPECT_EQ(rig.Ask("CLEAR FILE notes.txt"), "OK");
    EXPECT_EQ(store.StoredBytes("settings\\settings.xml"), settings);
    EXPECT_EQ(store.Table()->Entries.size(), 1);
}

// A store formatted with sector 0 at the head of its free chain: the chain's end pointer is
// 0, so a deleted file must not be linked to the old chain by writing 0 as its end.
TEST_F(FileStoreE2E, DeletingAFileKeepsAFreeChainThatStartsAtSectorZero) {
    // Sector 0's pointer gets the old first free sector and the header's first free word at +10
    // gets 0, so the free chain starts at sector 0.
    ASSERT_TRUE(Store().AddFile("old.txt", headsim::CompressStoredFile(NoisyText(600, 4).toLatin1()), 45000));
    const int oldFree = Store().Table()->FirstFreeSector;
    Store().Write(0, Word(oldFree));
    Store().Write(TableAddress + 10, Word(0));
    ASSERT_EQ(Store().Table()->FirstFreeSector, 0);
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    const QList<int> fileSectors = Chain(EntryOnHead(*Store().Table(), "old.txt")->FirstSector);

    EXPECT_EQ(Rig.Ask("CLEAR FILE old.txt"), "OK");
    const auto table = Store().Table();
    ASSERT_TRUE(table);
    int used = 0;
    for (const auto& entry : table->Entries) {
        used += (entry.FileSize + 125) / 126;
    }
    // Every free sector is on the chain: sector 0, the file's, and the old chain.
    const QList<int> free = Chain(table->FirstFreeSector);
    // With sector 0 on the chain, the free count is SectorCount - used, without the 1 subtracted
    // elsewhere.
    EXPECT_EQ(free.size(), table->SectorCount - used);
    EXPECT_TRUE(free.contains(0));
    EXPECT_TRUE(free.contains(oldFree));
    for (const int sector : fileSectors) {
        EXPECT_TRUE(free.contains(sector)) << sector;
    }
    // The next long file finds every sector the directory counts free.
    const QString text = NoisyText(6000, 21);
    EXPECT_EQ(Rig.Ask("SET FILE long.txt " + text), "OK");
    EXPECT_EQ(Rig.Ask("READ FILE long.txt"), text);
}

// A fresh rig per case, so LoadFirst decides whether the table was read. None of these commands
// writes, and CLEAR FILE of a missing file still answers OK.
TEST_F(FileStoreE2E, CommandsNeedTheTableAndNameExistingFiles) {
    const struct {
        bool LoadFirst;
        QString Command;
        QString Reply;
    } cases[] = {
        {false, "READ FILE settings\\settings.xml", "!Error: FAT not loaded failed"},
        {false, "READ DETAILED_DIR settings", "!FAT error: FAT invalid or not formatted!"},
        {false, "READ DIR settings", "<no data>"},
        {true, "READ FILE settings\\nothing.xml", "!Error: File \"settings\\nothing.xml\" not found failed"},
        {true, "CLEAR FILE nothing.xml", "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command.toStdString());
        TFileStoreRig rig;
        ASSERT_TRUE(rig.Connect());
        if (c.LoadFirst) {
            ASSERT_EQ(rig.Ask("READ FAT"), "OK");
        }
        EXPECT_EQ(rig.Ask(c.Command), c.Reply);
        EXPECT_EQ(rig.Head.RequestCount(0xB3), 0);
    }
}

// Without a name, READ FILE returns the table file in Base64, which starts with the signature
// rather than a pointer.
TEST_F(FileStoreE2E, TheTableFileWithoutANameComesBackAsBase64) {
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    const QByteArray table = Base64Decode(Rig.Ask("READ FILE"));
    EXPECT_TRUE(table.startsWith("VFT2"));
    EXPECT_TRUE(table.contains("settings\\settings.xml"));
}

// A damaged store answers with a clear error, writes nothing, and the engine goes on.
TEST(FileStoreDamage, DamagedTablesGiveAClearErrorAndNothingIsWritten) {
    // Each case damages one header field of a fresh store. The pointer at +0 is aimed at 224
    // itself or beyond the store. SET FILE and CLEAR FILE answer as READ FAT does, so both load
    // the table first. Nothing is written, and the engine ends idle.
    const struct {
        const char* Case;
        std::function<void(HeadFileStore&)> Damage;
        QString Reply;
        QString Logged;
    } cases[] = {
        {"foreign signature", [](HeadFileStore& s) { s.Write(TableAddress + 2, "XFAT"); },
         "!Vexo FAT not formatted", "Vexo FAT not formatted"},
        {"erased memory", [](HeadFileStore& s) { s.Write(TableAddress, QByteArray(16, '\xFF')); },
         "!Vexo FAT not formatted", "Vexo FAT not formatted"},
        {"first free sector past the data sectors",
         [](HeadFileStore& s) { s.Write(TableAddress + 10, Word(208)); },
         "!Error: Invalid first free sector failed", "Invalid first free sector"},
        {"entry count past the data", [](HeadFileStore& s) { s.Write(TableAddress + 14, Word(200)); },
         "!Failed to read FAT", "of 200 runs past the end of the table"},
        {"table chain looping", [](HeadFileStore& s) { s.Write(TableAddress, Word(224)); },
         "!Error: Sector chain loops at sector 224 failed", "Sector chain loops at sector 224"},
        {"table chain leaving the store", [](HeadFileStore& s) { s.Write(TableAddress, Word(0x1234)); },
         "!Error: Invalid fat next pointer! failed", "Invalid fat next pointer!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TFileStoreRig rig;
        ASSERT_TRUE(rig.Connect());
        c.Damage(rig.Head.Model().Store());
        const QByteArray image = rig.Head.Model().Store().Image();

        EXPECT_EQ(rig.Ask("READ FAT"), c.Reply);
        EXPECT_TRUE(rig.LogContains(c.Logged));
        EXPECT_EQ(rig.Ask("READ FILE settings\\settings.xml"), "!Error: FAT not loaded failed");
        EXPECT_EQ(rig.Ask("SET FILE new.txt hello"), c.Reply);
        EXPECT_EQ(rig.Ask("CLEAR FILE settings\\settings.xml"), c.Reply);
        EXPECT_EQ(rig.Head.RequestCount(0xB3), 0);
        EXPECT_EQ(rig.Head.Model().Store().Image(), image);
        EXPECT_TRUE(rig.WaitIdle());
    }
}

// The chain is broken by linking its last sector to the first, or by pointer 0x0300, above 256.
// SetImage restores the intact image for each case. Both commands fail with the chain's error, and
// afterwards the table counts as not loaded.
TEST_F(FileStoreE2E, DamagedFileChainsEndReadsAndDeletesWithAClearError) {
    ASSERT_EQ(Rig.Ask("SET FILE chain.txt " + NoisyText(600, 5)), "OK");
    const auto entry = *EntryOnHead(*Store().Table(), "chain.txt");
    const QList<int> sectors = Chain(entry.FirstSector);
    ASSERT_GE(sectors.size(), 3);

    const struct {
        const char* Case;
        int Sector;
        int Next;
        QString Error;
    } cases[] = {
        {"last sector linked to the first", sectors.last(), sectors.first(),
         QStringLiteral("!Error: Sector chain loops at sector %1 failed").arg(sectors.first())},
        {"pointer past the last sector", sectors[1], 0x0300, "!Error: Invalid fat next pointer! failed"},
    };
    const QByteArray intact = Store().Image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Store().SetImage(intact);
        Store().Write(c.Sector * 128, Word(c.Next));
        const QByteArray damaged = Store().Image();
        ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
        EXPECT_EQ(Rig.Ask("READ FILE chain.txt"), c.Error);
        EXPECT_EQ(Rig.Ask("CLEAR FILE chain.txt"), c.Error);
        // The deletion stopped before anything was written; the table still lists the file.
        EXPECT_EQ(Store().Image(), damaged);
        EXPECT_EQ(Rig.Ask("READ FILE chain.txt"), "!Error: FAT not loaded failed");
    }
}

// Bytes that are no zlib stream make READ FILE fail, and the raw bytes go to storedfile.txt in the
// data folder, not the program folder. Removing the file first keeps an old copy from passing.
TEST_F(FileStoreE2E, ADecompressionErrorKeepsTheStoredBytesInTheDataFolder) {
    const QString saved = DataFolder() + "storedfile.txt";
    QFile::remove(saved);
    ASSERT_TRUE(Store().AddFile("broken.bin", "these bytes are no zlib stream", 45000));
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    const QString reply = Rig.Ask("READ FILE broken.bin");
    EXPECT_TRUE(reply.startsWith("!Decompression error Decompression failed")) << reply.toStdString();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "these bytes are no zlib stream");
    EXPECT_FALSE(QFile::exists(ProgramFolder() + "storedfile.txt"));
}

// The first 0xB3 is answered with a NAK, so exactly one write goes out, the head's table keeps its
// entry count and first free sector, and the engine drops its copy. The next SET FILE reloads it
// and succeeds, and the root lists only accepted.txt.
TEST_F(FileStoreE2E, AWriteTheHeadRefusesFailsAndTheTableIsReadAgain) {
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    const auto before = Store().Table();
    Rig.Head.FailNextReply(0xB3, headsim::HeadFault::Nak());
    EXPECT_TRUE(Rig.Ask("SET FILE refused.txt " + NoisyText(400, 2)).startsWith("!"));
    EXPECT_TRUE(Rig.WaitIdle());
    // Nothing more was written after the refusal, and the head's table is as it was.
    EXPECT_EQ(B3Requests(), 1);
    ASSERT_TRUE(Store().Table());
    EXPECT_EQ(Store().Table()->Entries.size(), before->Entries.size());
    EXPECT_EQ(Store().Table()->FirstFreeSector, before->FirstFreeSector);
    // The engine no longer trusts its copy of the table.
    EXPECT_EQ(Rig.Ask("READ FILE settings\\settings.xml"), "!Error: FAT not loaded failed");
    EXPECT_EQ(Rig.Ask("SET FILE accepted.txt fine"), "OK");
    EXPECT_EQ(Rig.Ask("READ FILE accepted.txt"), "fine");
    EXPECT_EQ(Rig.Ask("READ DIR"), "accepted.txt");
}

// 60 ms per reply stretches the transfers. A progress message has three '>'-separated fields, the
// percentage second and the label third. Both directions rise, and reading ends at 100.
TEST_F(FileStoreE2E, LongTransfersReportTheirProgress) {
    ASSERT_EQ(Rig.Ask("READ FAT"), "OK");
    // Progress goes to the client only when the last reply is more than a second old.
    Rig.Head.SetReplyLatency(60);
    const QString text = NoisyText(500, 9);
    ASSERT_EQ(Rig.Ask("SET FILE slow.txt " + text), "OK");
    ASSERT_EQ(Rig.Ask("READ FILE slow.txt"), text);

    QList<int> writing, reading;
    for (const QString& progress : Rig.Progress()) {
        const QStringList parts = progress.split('>');
        ASSERT_EQ(parts.size(), 3) << progress.toStdString();
        (parts[2] == "Writing file" ? writing : reading).append(parts[1].toInt());
        EXPECT_TRUE(parts[2] == "Writing file" || parts[2] == "Reading file") << progress.toStdString();
    }
    ASSERT_FALSE(writing.isEmpty());
    ASSERT_FALSE(reading.isEmpty());
    EXPECT_TRUE(std::is_sorted(writing.begin(), writing.end()));
    EXPECT_TRUE(std::is_sorted(reading.begin(), reading.end()));
    EXPECT_LE(writing.last(), 100);
    EXPECT_EQ(reading.last(), 100);
}

}  // namespace
}  // namespace filestoretest
