/*
 * Exercises TFat, the head's file table, with no link. Initialize parses the 16-byte header at the
 * table's address and Read parses the table file; TableFile and FATString write it back, and the
 * directory, space and file methods work on the loaded entries. Header and TableFile build byte
 * images in the head's layout. Many cases first call LoadSomething, so a failed parse must visibly
 * restore the defaults. The chain tests drive ReadChain and WriteChain against a MemoryImage,
 * which call the segment and sector methods in the order the file commands use.
 */
#include <algorithm>
#include <functional>

#include <QtEndian>

#include <gtest/gtest.h>

#include "engine/vexoFAT.h"
#include "foundation/DateTimeText.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/StringUtils.h"
#include "tests/engine/FatImage.h"

namespace {

using fattest::MemoryImage;

// Returns the message of an Exception that Action throws, or an empty string if it throws none.
// One EXPECT_EQ thus covers both the error and an unexpected success; exceptions of other types
// pass through.
QString ErrorOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Two-byte word, high byte first, the order MemoryImage::NextOf reads back: Word(208) gives 0x00
// 0xD0.
QByteArray Word(int Value) {
    return TFat::AddressToString(static_cast<quint16>(Value));
}

// The 16 bytes at the table's address: pointer, signature, geometry, version, entry count.
QByteArray Header(const QByteArray& Signature, int VexoSectorSize, int SectorSize, int SectorCount,
                  int FirstFree, int Version = 2) {
    // By offset: 0 pointer word, 2 signature, 6 segment size, 7 sector size, 8 sector count, 10
    // first free sector, 12 version, 14 entry count; 16 bytes for a four-byte signature. The two
    // sizes are single bytes, so values above 255 do not fit.
    QByteArray bytes = Word(0) + Signature;
    bytes.append(static_cast<char>(VexoSectorSize));
    bytes.append(static_cast<char>(SectorSize));
    bytes += Word(SectorCount) + Word(FirstFree) + Word(Version) + Word(1);
    return bytes;
}

// The eight bytes, low byte first, of the double an entry's DateTime holds.
QByteArray Date(double Value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian<double>(Value, bytes.data());
    return bytes;
}

struct Entry {
    QByteArray Name;
    int First;
    int Size;
};

// A table file as the head stores it, entries optionally dated.
QByteArray TableFile(const QByteArray& Signature, int Version, const QList<Entry>& Entries,
                     double DateValue = 0) {
    // The table file has no pointer word; the signature comes first. The entry count therefore
    // sits at offset 10 for VFAT and at 12 for VFT2, after the version word. Segment size 16,
    // sector size 128, count 208 and first free 40 are fixed.
    QByteArray bytes = Signature;
    bytes.append(char(16));
    bytes.append(char(128));
    bytes += Word(208) + Word(40);
    if (Signature == "VFT2") {
        bytes += Word(Version);
    }
    bytes += Word(static_cast<int>(Entries.size()));
    for (const Entry& e : Entries) {
        // First sector, size, then the name and its zero byte. A date follows only in a VFT2 file
        // of a version above 0.
        bytes += Word(e.First) + Word(e.Size) + e.Name + '\0';
        if (Signature == "VFT2" && Version > 0) {
            bytes += Date(DateValue);
        }
    }
    bytes += '\0';
    return bytes;
}

// A fresh TFat's state, checked after each failed parse. FATOffset 0x7000 over 128-byte sectors
// puts the table at sector 224.
void ExpectDefaultGeometry(const TFat& Fat) {
    EXPECT_EQ(Fat.SectorSize, 128);
    EXPECT_EQ(Fat.VexoSectorSize, 16);
    EXPECT_EQ(Fat.SectorSegments, 8);
    EXPECT_EQ(Fat.UsefulSectorSize, 126);
    EXPECT_EQ(Fat.SectorCount, 208);
    EXPECT_EQ(Fat.FATOffset, 0x7000);
    EXPECT_EQ(Fat.TableSector(), 224);
    EXPECT_EQ(Fat.MaxSector, 256);
    EXPECT_EQ(Fat.FirstFreeSector, 0);
    EXPECT_EQ(Fat.State, fsUnknown);
    EXPECT_EQ(Fat.Count(), 0);
}

// A table that was loaded with another geometry, so that clearing shows.
void LoadSomething(TFat& Fat) {
    // Sector size, segment size, count, first free sector and entry count all differ from the
    // defaults, so a failed parse that keeps them is caught.
    ASSERT_TRUE(Fat.Initialize(Header("VFAT", 8, 64, 100, 7)));
    ASSERT_TRUE(Fat.Read(TableFile("VFAT", 0, {{"a.txt", 1, 10}})));
}

// A missing signature is not an error: Initialize returns false without raising and still restores
// the defaults. The cases cover a wrong or lower-case signature, one at offset 0 instead of after
// the pointer, a reply cut two bytes into it, and no reply.
TEST(FatHeader, AHeaderWithoutTheSignatureLeavesTheTableUnformatted) {
    const struct {
        const char* Case;
        QByteArray Header;
    } cases[] = {
        {"erased memory", QByteArray(16, '\xFF')},
        {"zeroed memory", QByteArray(16, '\0')},
        {"foreign signature", Header("VFAX", 16, 128, 208, 0)},
        {"signature in lower case", Header("vft2", 16, 128, 208, 0)},
        {"signature at the start, not after the pointer", QByteArray("VFT2") + QByteArray(12, '\x10')},
        {"cut inside the signature", QByteArray("\0\0VF", 4)},
        {"no reply at all", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TFat fat;
        LoadSomething(fat);
        EXPECT_FALSE(fat.Initialize(c.Header));
        ExpectDefaultGeometry(fat);
    }
}

// VFAT leaves LoadedVersion at 0 even when the version word holds 7, while VFT2 takes the word.
// SectorSegments follows from the sizes: 64/16 gives 4, 128/16 gives 8 and 200/32 gives 6. A count
// of 65535 with first free 65534 passes, since first free stays below the count.
TEST(FatHeader, TheSignatureChoosesTheVersionAndTheHeaderTheGeometry) {
    const struct {
        QByteArray Header;
        int VexoSectorSize, SectorSize, SectorCount, FirstFree, Version, Segments;
    } cases[] = {
        {Header("VFAT", 16, 64, 100, 5, 7), 16, 64, 100, 5, 0, 4},  // "VFAT" has no version word
        {Header("VFT2", 16, 128, 208, 0, 2), 16, 128, 208, 0, 2, 8},
        {Header("VFT2", 32, 200, 65535, 65534, 1), 32, 200, 65535, 65534, 1, 6},
    };
    for (const auto& c : cases) {
        TFat fat;
        ASSERT_TRUE(fat.Initialize(c.Header));
        EXPECT_EQ(fat.VexoSectorSize, c.VexoSectorSize);
        EXPECT_EQ(fat.SectorSize, c.SectorSize);
        EXPECT_EQ(fat.UsefulSectorSize, c.SectorSize - 2);
        EXPECT_EQ(fat.SectorCount, c.SectorCount);
        EXPECT_EQ(fat.FirstFreeSector, c.FirstFree);
        EXPECT_EQ(fat.LoadedVersion, c.Version);
        EXPECT_EQ(fat.SectorSegments, c.Segments);
        EXPECT_EQ(fat.FATOffset, 0x7000);
        EXPECT_EQ(fat.State, fsUnknown);
    }
}

// The first free sector must lie below the count, so a count of 0 fails on it too. Segment sizes 0
// and 1 fail, as do a 2-byte sector with no data bytes and a sector smaller than its segment.
// Missing bytes read as 0. A bare signature therefore reports geometry 0 and 0 instead of the
// first free sector, so geometry is checked first.
TEST(FatHeader, ImpossibleHeadersRaiseAndLeaveTheDefaults) {
    const QString geometry =
        QStringLiteral("Invalid FAT geometry: vexo sector size %1, logical sector size %2");
    const struct {
        const char* Case;
        QByteArray Header;
        QString Error;
    } cases[] = {
        {"first free sector at the count", Header("VFT2", 16, 128, 208, 208), "Invalid first free sector"},
        {"first free sector past the count", Header("VFT2", 16, 128, 208, 4000), "Invalid first free sector"},
        {"no sectors", Header("VFAT", 16, 128, 0, 0), "Invalid first free sector"},
        {"segment size 0", Header("VFT2", 0, 128, 208, 0), geometry.arg(0).arg(128)},
        {"segment too small for the pointer", Header("VFT2", 1, 128, 208, 0), geometry.arg(1).arg(128)},
        {"sector without data bytes", Header("VFT2", 2, 2, 208, 0), geometry.arg(2).arg(2)},
        {"sector smaller than a segment", Header("VFT2", 64, 32, 208, 0), geometry.arg(64).arg(32)},
        {"signature and nothing after it", QByteArray("\0\0VFT2", 6), geometry.arg(0).arg(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TFat fat;
        LoadSomething(fat);
        EXPECT_EQ(ErrorOf([&] { fat.Initialize(c.Header); }), c.Error);
        ExpectDefaultGeometry(fat);
    }
}

// VFAT entries come back with date 0. VFT2 version 2 entries carry their dates, and a VFT2 version
// 0 file is read without dates, as TableFile writes it. Every loaded entry is Complete.
TEST(FatRead, VfatTablesHaveNoDatesAndVft2TablesOfAVersionHave) {
    const double date = 45657.4375;  // 2024-12-31 10:30
    const QList<Entry> entries = {{"settings\\settings.xml", 0, 300}, {"readme.txt", 3, 17}};
    const struct {
        const char* Case;
        QByteArray Text;
        double Date;
        int Version;
    } cases[] = {
        {"VFAT", TableFile("VFAT", 0, entries), 0, 0},
        {"VFT2 version 2", TableFile("VFT2", 2, entries, date), date, 2},
        {"VFT2 version 0", TableFile("VFT2", 0, entries, date), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TFat fat;
        ASSERT_TRUE(fat.Read(c.Text));
        EXPECT_EQ(fat.State, fsLoaded);
        EXPECT_EQ(fat.LoadedVersion, c.Version);
        ASSERT_EQ(fat.Count(), 2);
        EXPECT_EQ(fat.Items(0)->FileName, "settings\\settings.xml");
        EXPECT_EQ(fat.Items(0)->FirstSector, 0);
        EXPECT_EQ(fat.Items(0)->FileSize, 300);
        EXPECT_EQ(fat.Items(1)->FileName, "readme.txt");
        EXPECT_EQ(fat.Items(1)->FirstSector, 3);
        EXPECT_EQ(fat.Items(1)->FileSize, 17);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(fat.Items(i)->DateTime, c.Date);
            EXPECT_TRUE(fat.Items(i)->Complete);
        }
    }
}

// Name bytes are taken as Latin-1: byte 0xE9 becomes é.
TEST(FatRead, NamesAreLatin1) {
    TFat fat;
    ASSERT_TRUE(fat.Read(TableFile("VFAT", 0, {{"M\xE9sure.txt", 1, 1}})));
    EXPECT_EQ(fat.Items(0)->FileName, QString::fromUtf8("Mésure.txt"));
}

// An empty reply gives false without a message. Unlike an unformatted header, it sets fsError and
// drops the entry LoadSomething loaded.
TEST(FatRead, AnEmptyTableFileIsAnErrorWithoutAMessage) {
    TFat fat;
    LoadSomething(fat);
    EXPECT_FALSE(fat.Read(QByteArray()));
    EXPECT_EQ(fat.State, fsError);
    EXPECT_EQ(fat.Count(), 0);
}

// The table header is 14 bytes, so byte 13 is the entry count's low byte, and 3 claims an entry
// that is absent. Cutting at nameEnd drops b.txt's zero byte. nameEnd + 1 + 5 keeps 5 of its 8
// date bytes, and 14 + 3 leaves 3 of the first entry's 4 sector and size bytes. Messages number
// the failing entry from 1 and give the claimed count.
TEST(FatRead, DamagedTablesRaiseWhatIsWrong) {
    const QByteArray good = TableFile("VFT2", 2, {{"a.txt", 1, 10}, {"b.txt", 2, 20}}, 1.5);
    QByteArray countPastData = good;
    countPastData[13] = 3;  // entry count, low byte
    const qsizetype nameEnd = good.indexOf("b.txt") + 5;
    const struct {
        const char* Case;
        QByteArray Text;
        QString Error;
    } cases[] = {
        {"no signature", QByteArray("VFT3") + good.mid(4),
         "Damaged FAT: the table file has no table signature"},
        {"header cut short", good.left(12), "Damaged FAT: the table header is cut short"},
        {"entry count past the data", countPastData,
         "Damaged FAT: entry 3 of 3 runs past the end of the table"},
        {"count of 65535 entries", good.left(12) + Word(65535) + good.mid(14),
         "Damaged FAT: entry 3 of 65535 runs past the end of the table"},
        {"name without its zero byte", good.left(nameEnd),
         "Damaged FAT: entry 2 of 2 runs past the end of the table"},
        {"date cut short", good.left(nameEnd + 1 + 5),
         "Damaged FAT: entry 2 of 2 runs past the end of the table"},
        {"entry header cut short", good.left(14 + 3),
         "Damaged FAT: entry 1 of 2 runs past the end of the table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TFat fat;
        LoadSomething(fat);
        EXPECT_EQ(ErrorOf([&] { fat.Read(c.Text); }), c.Error);
        EXPECT_EQ(fat.State, fsError);
        EXPECT_EQ(fat.Count(), 0);
    }
}

// This VFAT-loaded table is written as VFT2 version 2 with one date per entry. FATString is the
// same bytes in Base64, and reading it back restores every field.
TEST(FatString, IsAlwaysVft2Version2WithDatesAndReadsBack) {
    TFat fat;
    ASSERT_TRUE(fat.Initialize(Header("VFAT", 16, 128, 208, 40)));
    ASSERT_TRUE(fat.Read(TableFile("VFAT", 0, {{"s\\a.xml", 0x0102, 0x0304}})));
    // Set after loading, since a VFAT entry is read with date 0.
    fat.Items(0)->DateTime = 2.5;

    // 0x10 and 0x80 are segment size 16 and sector size 128, followed by count, first free sector,
    // version 2 and entry count 1.
    const QByteArray expected = QByteArray("VFT2") + '\x10' + '\x80' + Word(208) + Word(40) + Word(2) +
                                Word(1) + Word(0x0102) + Word(0x0304) + "s\\a.xml" + '\0' + Date(2.5) + '\0';
    EXPECT_EQ(fat.TableFile(), expected);
    EXPECT_EQ(Base64Decode(fat.FATString()), expected);

    TFat back;
    ASSERT_TRUE(back.Read(Base64Decode(fat.FATString())));
    EXPECT_EQ(back.LoadedVersion, 2);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0)->FileName, "s\\a.xml");
    EXPECT_EQ(back.Items(0)->FirstSector, 0x0102);
    EXPECT_EQ(back.Items(0)->FileSize, 0x0304);
    EXPECT_EQ(back.Items(0)->DateTime, 2.5);
}

// A file takes ceil(size / 126) sectors: 300 bytes fill 126 + 126 + 48, so 3. FreeBytes counts
// whole 128-byte sectors, pointer included. Size 0 occupies no sector, yet SectorsFor asks for
// one.
TEST(FatSpace, EachFileTakesWholeSectorsOfUsefulBytes) {
    const struct { int Size, Sectors; } cases[] = {{0, 0}, {1, 1}, {126, 1}, {127, 2}, {252, 2}, {300, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        TFat fat;
        ASSERT_TRUE(fat.Read(TableFile("VFAT", 0, {{"f", 0, c.Size}})));
        EXPECT_EQ(fat.FreeSectors(), 208 - c.Sectors);
        EXPECT_EQ(fat.FreeBytes(), (208 - c.Sectors) * 128);
        EXPECT_EQ(fat.SectorsFor(c.Size), std::max(1, c.Sectors));
    }
}

// The new entry starts at FirstFreeSector (12 here), carries the current time and stays incomplete
// until Complete. FindFile ignores case. With true it skips incomplete entries, so the file is
// found only once completed.
TEST(FatFiles, CreateFindAndComplete) {
    TFat fat;
    ASSERT_TRUE(fat.Initialize(Header("VFT2", 16, 128, 208, 12)));
    ASSERT_TRUE(fat.Read(TableFile("VFT2", 2, {{"old.txt", 0, 5}})));
    const TDateTime before = Now();
    TFatEntry* created = fat.CreateFile("Dir\\New.xml", 300);
    EXPECT_EQ(created->FirstSector, 12);
    EXPECT_EQ(created->FileSize, 300);
    EXPECT_FALSE(created->Complete);
    EXPECT_GE(created->DateTime, before);
    EXPECT_EQ(fat.FindFile("dir\\new.XML", true), nullptr);
    EXPECT_EQ(fat.FindFile("dir\\new.XML", false), created);
    fat.Complete("DIR\\NEW.xml");
    EXPECT_EQ(fat.FindFile("dir\\new.xml", true), created);
    EXPECT_EQ(fat.FindFile("OLD.TXT", true), fat.Items(0));
    EXPECT_EQ(fat.FindFile("missing", false), nullptr);
}

// Names must be non-empty, free of zero bytes and Latin-1, and sizes must fit the 16-bit size word
// (65535 at most). A refused file adds no entry.
TEST(FatFiles, RefusesWhatTheTableCannotHold) {
    const struct {
        QString Name;
        int Size;
        QString Error;
    } cases[] = {
        {"", 1, "Invalid file name \"\""},
        {QString("a") + QChar(0) + "b", 1, QString("Invalid file name \"a") + QChar(0) + "b\""},
        {QString::fromUtf8("Ω.txt"), 1, QString::fromUtf8("Invalid file name \"Ω.txt\"")},
        {"big.txt", 65536, "File \"big.txt\" is too large for the head (65536 bytes)"},
    };
    for (const auto& c : cases) {
        TFat fat;
        EXPECT_EQ(ErrorOf([&] { fat.CreateFile(c.Name, c.Size); }), c.Error);
        EXPECT_EQ(fat.Count(), 0);
    }
}

// Five entries: a root file, two spellings of one folder, a nested folder and another folder.
// FirstFreeSector is set after Read so the free line can be predicted.
class FatDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Fat.Read(TableFile("VFT2", 2,
                                       {{"settings\\settings.xml", 0, 300},
                                        {"settings\\backup\\old.xml", 3, 40},
                                        {"readme.txt", 4, 17},
                                        {"Settings\\Other.xml", 5, 1},
                                        {"data\\scan.csv", 6, 2}},
                                       EncodeDate(2024, 12, 31) + EncodeTime(10, 30, 0, 0))));
        Fat.FirstFreeSector = 7;
    }
    TFat Fat;
};

// Folder matching ignores case and a leading or trailing backslash. Only names directly inside are
// listed, in table order and joined by CRLF; "" and "\\" are the root. "setting" does not match
// "settings".
TEST_F(FatDir, DirListsTheNamesDirectlyInTheFolder) {
    const struct {
        QString Path;
        QString Text;
    } cases[] = {
        {"settings", "settings.xml\r\nOther.xml"},
        {"SETTINGS\\", "settings.xml\r\nOther.xml"},
        {"\\settings", "settings.xml\r\nOther.xml"},
        {"settings\\backup", "old.xml"},
        {"\\", "readme.txt"},
        {"", "readme.txt"},
        {"setting", ""},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_EQ(Fat.Dir(c.Path), c.Text);
    }
}

// Full names are listed, nested ones included. The entries take 3 + 1 + 1 + 1 + 1 = 7 sectors,
// leaving 208 - 7 = 201 and 201 * 128 = 25728 bytes. An empty folder still gets the header and the
// free line.
TEST_F(FatDir, VerboseDirTabulatesTheFolderAndTheFreeSpace) {
    const QString free = "-------------\r\n25728 bytes in 201 sectors free, first free sector 7";
    const QString head = "File name\tFile size\tFirst sector\r\n";
    EXPECT_EQ(Fat.VerboseDir("\\"), head +
                                        "settings\\settings.xml\t300\t0\r\n"
                                        "settings\\backup\\old.xml\t40\t3\r\n"
                                        "readme.txt\t17\t4\r\n"
                                        "Settings\\Other.xml\t1\t5\r\n"
                                        "data\\scan.csv\t2\t6\r\n" +
                                        free);
    EXPECT_EQ(Fat.VerboseDir("settings"), head +
                                              "settings\\settings.xml\t300\t0\r\n"
                                              "settings\\backup\\old.xml\t40\t3\r\n"
                                              "Settings\\Other.xml\t1\t5\r\n" +
                                              free);
    EXPECT_EQ(Fat.VerboseDir("empty"), head + free);
}

// Fields are name;size;date, with the date in the local format. In fsError and fsUnknown the error
// text comes back instead.
TEST_F(FatDir, DetailedDirGivesSizeAndLocalDateAndNeedsALoadedTable) {
    const QString when = DateTimeToStr(EncodeDate(2024, 12, 31) + EncodeTime(10, 30, 0, 0), LocalFormat());
    EXPECT_EQ(Fat.DetailedDir("settings"), "settings.xml;300;" + when + "\r\nOther.xml;1;" + when);
    EXPECT_EQ(Fat.DetailedDir("\\"), "readme.txt;17;" + when);

    Fat.State = fsError;
    EXPECT_EQ(Fat.DetailedDir("settings"), "!FAT error: FAT invalid or not formatted!");
    Fat.State = fsUnknown;
    EXPECT_EQ(Fat.DetailedDir("settings"), "!FAT error: FAT invalid or not formatted!");
}

// Letters repeat every 23 bytes, and 23 divides neither 126 nor 16, so a byte shifted within a
// sector or segment shows.
QByteArray Pattern(int Size) {
    QByteArray bytes(Size, '\0');
    for (int i = 0; i < Size; ++i) {
        bytes[i] = static_cast<char>('A' + i % 23);
    }
    return bytes;
}

// LoadedFile keeps whole sectors, 378 bytes. Progress counts data bytes: the first segment holds
// 16 - 2 = 14, giving 14 * 100 / 300 = 4. In the third sector the totals run 266, 282, 298, 314,
// so the fourth segment reaches 300, which gives 8 + 8 + 4 values.
TEST(FatChain, AFileOf300BytesIsReadFromThreeSectors) {
    const QByteArray content = Pattern(300);
    MemoryImage image;
    image.SetSector(10, 11, content.mid(0, 126));
    image.SetSector(11, 12, content.mid(126, 126));
    image.SetSector(12, 0, content.mid(252, 48));

    TFat fat;
    fat.LoadingFileSize = 300;
    const QList<int> progress = fattest::ReadChain(fat, image, 10);
    EXPECT_EQ(fat.LoadedFile.size(), 3 * 126);
    EXPECT_EQ(fat.LoadedFile.left(300), content);
    EXPECT_EQ(fat.LoadedSector.Address, 12);
    EXPECT_EQ(fat.LoadedSector.NextSector, 0);
    EXPECT_TRUE(fat.LoadedSector.Valid);
    // Reported from the first segment until the file's size is reached, then no more.
    ASSERT_EQ(progress.size(), 8 + 8 + 4);
    EXPECT_EQ(progress.first(), 14 * 100 / 300);
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(fat.LoadingFileSize, 0);
}

// A loop is named by the first sector seen twice: 5, 6, 7, 6 names 6. Pointers above 256, erased
// 0xFFFF included, and a first sector of 300 are invalid. SectorsRead counts the sectors appended
// before the error.
TEST(FatChain, ChainsThatLoopOrLeaveTheStoreEndWithAnError) {
    const struct {
        const char* Case;
        QList<std::pair<int, int>> Links;  // sector, next
        int First;
        QString Error;
        int SectorsRead;
    } cases[] = {
        {"sector pointing to itself", {{5, 5}}, 5, "Sector chain loops at sector 5", 1},
        {"chain coming back", {{5, 6}, {6, 7}, {7, 6}}, 5, "Sector chain loops at sector 6", 3},
        {"pointer above the last sector", {{5, 6}, {6, 257}}, 5, "Invalid fat next pointer!", 2},
        {"pointer of erased memory", {{5, 0xFFFF}}, 5, "Invalid fat next pointer!", 1},
        {"first sector above the last sector", {}, 300, "Invalid fat next pointer!", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        MemoryImage image;
        for (const auto& [sector, next] : c.Links) {
            image.SetSector(sector, next, "x");
        }
        TFat fat;
        EXPECT_EQ(ErrorOf([&] { fattest::ReadChain(fat, image, c.First); }), c.Error);
        EXPECT_EQ(fat.LoadedFile.size(), c.SectorsRead * 126);
    }
}

// A short first segment keeps its pointer and pads its data to 14 bytes with zeros. A 20-byte
// second segment adds only 16. Segment 0 of another sector starts afresh, and its single byte
// fills only the pointer's high byte, giving 0x0100.
TEST(FatChain, ShortAndLongSegmentRepliesKeepTheBytesInPlace) {
    TFat fat;
    fat.SegmentLoaded(3, 0,
                      QByteArray("\x00\x07"
                                 "ab",
                                 4));
    EXPECT_EQ(fat.LoadedSector.NextSector, 7);
    EXPECT_EQ(fat.LoadedSector.Data, QByteArray("ab") + QByteArray(12, '\0'));
    fat.SegmentLoaded(3, 1, QByteArray(20, 'z'));
    EXPECT_EQ(fat.LoadedSector.Data.size(), 14 + 16);
    fat.SegmentLoaded(4, 0, QByteArray("\x01", 1));
    EXPECT_EQ(fat.LoadedSector.Address, 4);
    EXPECT_EQ(fat.LoadedSector.NextSector, 0x0100);
    EXPECT_EQ(fat.LoadedSector.Data, QByteArray(14, '\0'));
}

// The free chain's last sector points to 99, so it never ends within the file. The file takes the
// first ceil(size / 126) free sectors, its last one gets pointer 0, and FirstFreeSector moves to
// the sector after them: 7, 3, 9 are used and 4 becomes first free.
TEST(FatWrite, AFileFollowsTheFreeChainAndMovesTheFirstFreeSector) {
    const struct {
        const char* Case;
        QList<int> FreeChain;  // the free sectors in chain order; the last one leads to 99
        int Size;
        QList<int> Expected;  // the file's sectors
    } cases[] = {
        {"300 bytes, consecutive", {0, 1, 2, 3}, 300, {0, 1, 2}},
        {"300 bytes, scattered", {7, 3, 9, 4}, 300, {7, 3, 9}},
        {"exactly one sector", {5, 6}, 126, {5}},
        {"one byte more", {5, 6, 8}, 127, {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        MemoryImage image;
        for (int i = 0; i < c.FreeChain.size(); ++i) {
            image.SetSector(c.FreeChain[i], i + 1 < c.FreeChain.size() ? c.FreeChain[i + 1] : 99);
        }
        TFat fat;
        fat.FirstFreeSector = c.FreeChain.first();
        const QByteArray content = Pattern(c.Size);
        // Tells the write which entry it completes and the size its progress is measured against.
        fat.CreateFile("f.txt", c.Size);
        fat.WritingFileName = "f.txt";
        fat.WritingFileSize = c.Size;
        QList<int> progress;
        fattest::WriteChain(fat, image, fat.FirstFreeSector, content, &progress);

        EXPECT_EQ(image.Chain(c.FreeChain.first()), c.Expected);
        EXPECT_EQ(fat.FirstFreeSector, c.FreeChain[c.Expected.size()]);
        TFat reader;
        fattest::ReadChain(reader, image, c.FreeChain.first());
        EXPECT_EQ(reader.LoadedFile.left(c.Size), content);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.last(), 100);
    }
}

// 200 bytes need two sectors, so the table takes 225 whatever its pointer held and ends it with 0.
// The free chain is untouched and FirstFreeSector stays 17.
TEST(FatWrite, TheTableGrowsIntoTheSectorAfterItsOwn) {
    MemoryImage image;
    image.SetSector(224, 0);       // a table of one sector so far
    image.SetSector(225, 0x1234);  // whatever the table area held before
    TFat fat;
    fat.FirstFreeSector = 17;
    const QByteArray table = Pattern(200);
    fattest::WriteChain(fat, image, 224, table);
    EXPECT_EQ(image.Chain(224), QList<int>({224, 225}));
    EXPECT_EQ(fat.FirstFreeSector, 17);
    TFat reader;
    fattest::ReadChain(reader, image, 224);
    EXPECT_EQ(reader.LoadedFile.left(200), table);
}

// A zero pointer with data left raises, as does a pointer to 230, inside the table area though
// below 256. 400 bytes need 4 sectors, so 5, 6, 5 loops. A table starting at 256 cannot continue
// to 257.
TEST(FatWrite, RefusesToWriteOutsideTheFreeChain) {
    const struct {
        const char* Case;
        QList<std::pair<int, int>> Links;
        int First;
        int Size;
        QString Error;
    } cases[] = {
        {"free chain ends with data left", {{5, 6}, {6, 0}}, 5, 300, "Invalid fat next pointer!"},
        {"free chain runs into the table area", {{5, 230}}, 5, 300, "Invalid fat next pointer!"},
        {"free chain loops", {{5, 6}, {6, 5}}, 5, 400, "Sector chain loops at sector 5"},
        {"table area past the last sector", {{256, 0}}, 256, 200, "Invalid fat next pointer!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        MemoryImage image;
        for (const auto& [sector, next] : c.Links) {
            image.SetSector(sector, next);
        }
        TFat fat;
        EXPECT_EQ(ErrorOf([&] { fattest::WriteChain(fat, image, c.First, Pattern(c.Size)); }), c.Error);
    }
}

// A segment is cut at the sector's end: from offset 96 only 4 of 100 bytes fit. The rest comes
// back with NextAddress -1 so the caller moves on, as WriteChain does through ContinuationSector.
// Inside the sector 16 bytes go and the next address is 16 later.
TEST(FatWrite, SegmentsStopAtTheEndOfTheSector) {
    TFat fat;
    ASSERT_TRUE(fat.Initialize(Header("VFT2", 16, 100, 208, 0)));
    // 100-byte sectors: the seventh segment of sector 2 holds only 4 bytes.
    const TSegmentWrite last = fat.SegmentWrite(2 * 100 + 96, Pattern(30));
    EXPECT_EQ(last.Chunk, Pattern(4));
    EXPECT_EQ(last.Rest, Pattern(30).mid(4));
    EXPECT_EQ(last.NextAddress, -1);
    const TSegmentWrite inner = fat.SegmentWrite(2 * 100 + 16, Pattern(30));
    EXPECT_EQ(inner.Chunk.size(), 16);
    EXPECT_EQ(inner.NextAddress, 2 * 100 + 32);
}

}  // namespace
