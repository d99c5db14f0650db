/*
 * Tests the file helpers: whole-file writing and reading, opening and creating streams, name and
 * path helpers, existence and date checks, backups, temporary names, version text and atomic
 * writes. Every test that touches disk works in a fresh temporary folder from the fixture.
 * Failures are checked by comparing the text MessageOf returns for the call that raises.
 */
#include "foundation/FileUtils.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"
#include "tests/support/Errors.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::MessageOf;

// Each test gets its own TTempFolder; Path builds names inside it and Entries lists its contents,
// which tests use to show that no extra file is left behind.
class FileUtilsTest : public ::testing::Test {
protected:
    QString Path() const { return FFolder.Path(); }
    QString Path(const QString& name) const { return FFolder.Path(name); }
    QStringList Entries() const { return FFolder.Entries(); }

private:
    testsupport::TTempFolder FFolder;
};

}  // namespace

// The second, shorter write must truncate, or the old tail would follow the new text. The QString
// is stored as Latin-1, so é becomes the single byte 0xE9. Only out.txt remains in the folder
// afterwards.
TEST_F(FileUtilsTest, StrToFileWritesTheWholeFileAndReplacesWithoutLeftovers) {
    const QString name = Path("out.txt");
    StrToFile(QByteArray("first, longer content"), name);
    StrToFile(QStringLiteral("caf\u00e9"), name);
    EXPECT_EQ(FileToBytes(name), QByteArray("caf\xE9"));
    EXPECT_EQ(Entries(), QStringList{"out.txt"});
}

// The folder "missing" does not exist, so the write fails; the message is the fixed lead and the
// file name, a blank line, then a reason that must not be empty.
TEST_F(FileUtilsTest, StrToFileFailureCarriesTheFileNameAndReason) {
    const QString name = Path("missing/out.txt");
    const QString message = MessageOf([&] { StrToFile(QByteArray("x"), name); });
    EXPECT_TRUE(message.startsWith("StrToFile failed for " + name + "\r\n\r\n")) << message.toStdString();
    EXPECT_GT(message.size(), QString("StrToFile failed for " + name + "\r\n\r\n").size());
}

// Builds UTF-16 files by hand: low byte first after FF FE, high byte first after FE FF. For
// example, € (U+20AC) becomes AC 20 in little-endian order and 20 AC in big-endian order.
TEST_F(FileUtilsTest, FileToStrHonoursTheByteOrderMarkElseLatin1) {
    const QString text = QStringLiteral("A\u00e9\u20ac");
    QByteArray utf16le("\xFF\xFE", 2);
    QByteArray utf16be("\xFE\xFF", 2);
    for (QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // Without a byte order mark each byte maps to the code point of the same value, so 0x80 reads
    // as U+0080 and not as a euro sign. An empty file gives an empty string.
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text},
        {utf16le, text},
        {utf16be, text},
        {QByteArray("A\xE9\x80"), QStringLiteral("A\u00e9\u0080")},
        {QByteArray(), QString()},
    };
    for (const auto& [bytes, expected] : cases) {
        StrToFile(bytes, Path("t.txt"));
        EXPECT_EQ(FileToStr(Path("t.txt")), expected);
    }
    // A missing file is not an error for either reader; both return an empty value.
    EXPECT_EQ(FileToStr(Path("absent.txt")), QString());
    EXPECT_EQ(FileToBytes(Path("absent.txt")), QByteArray());
}

// The open message has a single line break after the name, while the create message has a blank
// line before its reason.
TEST_F(FileUtilsTest, FileStreamsRaiseTheirFixedMessages) {
    const QString absent = Path("absent.bin");
    const QString open = MessageOf([&] { OpenFileStream(absent); });
    EXPECT_TRUE(open.startsWith("Unable to open file " + absent + "\r\n")) << open.toStdString();
    EXPECT_FALSE(open.startsWith("Unable to open file " + absent + "\r\n\r\n"));

    // With false, create does not make a missing file: it raises, and nothing is left on disk.
    const QString create = MessageOf([&] { CreateFileStream(absent, false); });
    EXPECT_TRUE(create.startsWith("Unable to create file " + absent + "\r\n\r\n")) << create.toStdString();
    EXPECT_FALSE(QFile::exists(absent));
}

// With false the existing content is kept and writes overwrite from the start, so "ab" over
// 0123456789 gives ab23456789; with true the file is emptied first, leaving only xy.
// CloseFileStream sets the pointer it is given to null.
TEST_F(FileUtilsTest, CreateFileStreamEmptiesOrKeepsAndCloseFlushes) {
    const QString name = Path("s.bin");
    StrToFile(QByteArray("0123456789"), name);

    auto stream = CreateFileStream(name, false);
    stream->write("ab");
    CloseFileStream(stream);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(FileToBytes(name), QByteArray("ab23456789"));

    stream = CreateFileStream(name, true);
    stream->write("xy");
    CloseFileStream(stream);
    EXPECT_EQ(FileToBytes(name), QByteArray("xy"));
    CloseFileStream(stream);  // a cleared reference is fine
}

// The extension is the part after the last dot, lowercased and without the dot. The bare name
// drops both the folder and the extension, so the dot in a.b is ignored. A name that starts with a
// dot, like .hidden, counts entirely as extension and leaves an empty bare name.
TEST(FileUtils, NameHelpers) {
    struct Case {
        QString name;
        QString extension;
        QString bare;
    };
    const Case cases[] = {
        {"/data/a.b/scan.KZCS", "kzcs", "scan"},
        {"/data/a.b/scan", "", "scan"},
        {"archive.tar.gz", "gz", "archive.tar"},
        {"/data/.hidden", "hidden", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExtensionLower(c.name), c.extension) << c.name.toStdString();
        EXPECT_EQ(FileNameWithoutExtension(c.name), c.bare) << c.name.toStdString();
    }
    // The trailing separator handled here is '/', and both helpers return a path that already has
    // the wanted form unchanged.
    EXPECT_EQ(IncludeTrailingBackslash("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingBackslash("/tmp/"), "/tmp/");
    EXPECT_EQ(ExcludeTrailingBackslash("/tmp/"), "/tmp");
    EXPECT_EQ(ExcludeTrailingBackslash("/tmp"), "/tmp");
}

// A folder is not a file for FileExistsQuiet, a file is not a folder for DirectoryExists, and an
// empty name is neither.
TEST_F(FileUtilsTest, ExistenceTestsTellFilesFromFolders) {
    StrToFile(QByteArray("x"), Path("f"));
    EXPECT_TRUE(FileExistsQuiet(Path("f")));
    EXPECT_FALSE(DirectoryExists(Path("f")));
    EXPECT_TRUE(DirectoryExists(Path()));
    EXPECT_FALSE(FileExistsQuiet(Path()));
    EXPECT_FALSE(FileExistsQuiet(Path("none")));
    EXPECT_FALSE(DirectoryExists(Path("none")));
    EXPECT_FALSE(FileExistsQuiet(""));
    EXPECT_FALSE(DirectoryExists(""));
}

// The modification time is set through QFile; FileDate must return the same value as EncodeDate
// plus EncodeTime, a day count plus a fraction of a day. A missing path gives -1, and so does a
// folder.
TEST_F(FileUtilsTest, FileDateIsTheModificationTime) {
    StrToFile(QByteArray("x"), Path("dated"));
    const QDateTime when(QDate(2021, 6, 15), QTime(13, 45, 30));
    {
        QFile file(Path("dated"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    EXPECT_DOUBLE_EQ(FileDate(Path("dated")), EncodeDate(2021, 6, 15) + EncodeTime(13, 45, 30, 0));
    EXPECT_EQ(FileDate(Path("absent")), -1);
    EXPECT_EQ(FileDate(Path()), -1);
}

// The backup of data.xml is data.~xml, and it replaces the older copy already there. A name with
// no extension gets a bare ".~" suffix, and a missing source returns false.
TEST_F(FileUtilsTest, BackupFilePrefixesTheExtensionWithTildeAndReplacesOlderCopies) {
    StrToFile(QByteArray("old"), Path("data.~xml"));
    StrToFile(QByteArray("new"), Path("data.xml"));
    StrToFile(QByteArray("plain"), Path("data"));
    EXPECT_TRUE(BackupFile(Path("data.xml")));
    EXPECT_EQ(FileToBytes(Path("data.~xml")), QByteArray("new"));
    EXPECT_TRUE(BackupFile(Path("data")));
    EXPECT_EQ(FileToBytes(Path("data.~")), QByteArray("plain"));
    EXPECT_FALSE(BackupFile(Path("absent.xml")));
}

// %s becomes ten lowercase letters inside the temporary folder, and the file is not created. A
// backslash in the pattern turns into '/', which makes the random part a subfolder that is not
// created either. A pattern without %s comes back as is, even when that file already exists.
TEST(FileUtils, UniqueTempFileNamesLieInTheTemporaryFolder) {
    const QString folder = QDir::tempPath() + "/";
    const QString xml = UniqueTempFileName("%s.xml");
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(folder) + "[a-z]{10}\\.xml$")
                    .match(xml)
                    .hasMatch())
        << xml.toStdString();
    EXPECT_FALSE(QFile::exists(xml));

    const QString png = UniqueTempFileName("screenshot%s.png");
    EXPECT_TRUE(png.startsWith(folder + "screenshot"));

    const QString inFolder = UniqueTempFileName("%s\\a.file");
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(folder) + "[a-z]{10}/a\\.file$")
                    .match(inFolder)
                    .hasMatch())
        << inFolder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(inFolder).path()));

    StrToFile(QByteArray("x"), folder + "fixed.name");
    EXPECT_EQ(UniqueTempFileName("fixed.name"), folder + "fixed.name");
    QFile::remove(folder + "fixed.name");
}

// With no file name the build's version is reported; the second argument keeps only that many
// leading dot-separated fields.
TEST(FileUtils, FileVersionTextIsTheBuildVersionShortened) {
    EXPECT_EQ(FileVersionText(), QStringLiteral(SORELL_VERSION_TEXT));
    EXPECT_TRUE(IsVersionText(FileVersionText()));
    EXPECT_EQ(FileVersionText("", 2), QStringLiteral(SORELL_VERSION_TEXT).section(u'.', 0, 1));
    EXPECT_EQ(FileVersionText("", 1), QStringLiteral(SORELL_VERSION_TEXT).section(u'.', 0, 0));
}

// The target keeps its old bytes until Commit. Leaving the scope through an exception discards the
// partial write, and no other file is left in the folder.
TEST_F(FileUtilsTest, AnUnfinishedAtomicWriteLeavesThePreviousFile) {
    const QString name = Path("study.kzcs");
    StrToFile(QByteArray("measured"), name);
    try {
        TAtomicFileWriter writer(name);
        writer.Device().write("half a new fi");
        throw Exception("interrupted");
    } catch (const Exception&) {
    }
    EXPECT_EQ(FileToBytes(name), QByteArray("measured"));
    EXPECT_EQ(Entries(), QStringList{"study.kzcs"});

    TAtomicFileWriter writer(name);
    writer.Device().write("complete");
    EXPECT_EQ(FileToBytes(name), QByteArray("measured"));  // nothing changes before Commit
    writer.Commit();
    EXPECT_EQ(FileToBytes(name), QByteArray("complete"));

    // Saving into a folder that does not exist raises the create-file message, with a blank line
    // before the reason.
    const QString missing = Path("no/such/folder/x");
    EXPECT_TRUE(MessageOf([&] {
                    SaveFileAtomically(missing, "x");
                }).startsWith("Unable to create file " + missing + "\r\n\r\n"));
}
