/*
 * Tests the compression helpers against zlib itself and against Python's zlib module. Every round
 * trip and error case relies on one layout, which the Python script checks: a zlib stream whose
 * content is a four-byte little-endian signed length followed by that many bytes. CompressBytes
 * and DecompressBytes work in memory, and CompressFile and DecompressFile work on paths. Failures
 * surface as Exception messages caught through MessageOf and compared by their text.
 */
#include "foundation/Compression.h"

#include <zlib.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "tests/support/Errors.h"

namespace {

using testsupport::MessageOf;

// Builds the four-byte little-endian length that leads the compressed content. Tests use it to
// forge lengths that disagree with the data that follows.
QByteArray LengthPrefix(qint32 length) {
    QByteArray prefix(4, '\0');
    qToLittleEndian(length, prefix.data());
    return prefix;
}

// A zlib stream made by zlib itself, not by the code under test.
QByteArray ZlibCompress(const QByteArray& content) {
    // compressBound gives the largest output zlib can produce for this input. The array is then
    // shrunk to the size compress2 writes back; 6 is passed as compress2's level argument.
    uLongf size = compressBound(uLong(content.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(content.constData()), uLong(content.size()), 6),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

// Produces the same bytes on every run. In compressible mode it repeats the nine-character text
// 'spectrum ', which shrinks well. Otherwise it takes the top byte of each step of a fixed-seed
// integer sequence, which barely shrinks.
QByteArray Payload(int size, bool compressible) {
    QByteArray bytes(size, '\0');
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245U + 12345U;
        bytes[i] = compressible ? "spectrum "[i % 9] : char(state >> 24);
    }
    return bytes;
}

// Runs a Python script with the given arguments; returns its exit code (or skips the test when
// there is no Python).
int RunPython(const QString& script, const QStringList& arguments) {
    // Returns -1 without running anything when python3 cannot be found on the path.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) {
        return -1;
    }
    QProcess process;
    process.start(python, QStringList{"-c", script} + arguments);
    // Waits up to 60 seconds. A non-zero exit code adds a failure carrying the script's error
    // output, and the code is still returned for the caller's own assertion.
    process.waitForFinished(60000);
    if (process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
    }
    return process.exitCode();
}

// Every level the tests loop over, from no compression to maximum.
const TCompressionLevel kLevels[] = {clNone, clFastest, clDefault, clMax};

}  // namespace

TEST(Compression, BytesRoundTripAtEveryLevel) {
    // Covers an empty payload, a single byte, and large payloads that do and do not compress.
    const QByteArray payloads[] = {QByteArray(), QByteArray("x"), Payload(100000, false),
                                   Payload(300000, true)};
    for (TCompressionLevel level : kLevels) {
        for (const QByteArray& payload : payloads) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << payload.size() << " bytes");
            const QByteArray compressed = CompressBytes(payload, level);
            EXPECT_EQ(DecompressBytes(compressed), payload);
        }
    }
}

TEST(Compression, StreamHeaderNamesTheWindowAndLevel) {
    // RFC 1950: CMF 0x78 is deflate with a 32 KiB window; FLEVEL in the second byte.
    const std::pair<TCompressionLevel, QByteArray> cases[] = {
        {clNone, QByteArray("\x78\x01")},
        {clFastest, QByteArray("\x78\x01")},
        {clDefault, QByteArray("\x78\x9C")},
        {clMax, QByteArray("\x78\xDA")},
    };
    for (const auto& [level, header] : cases) {
        EXPECT_EQ(CompressBytes("abc", level).left(2), header) << level;
    }
    const QByteArray payload = Payload(50000, true);
    // A repetitive payload at clMax must come out under a tenth of its clNone size, so clNone is
    // checked to store rather than shrink.
    EXPECT_LT(CompressBytes(payload, clMax).size(), CompressBytes(payload, clNone).size() / 10);
}

TEST(Compression, FilesRoundTripAtEveryLevelAndDecompressionCreatesFolders) {
    QTemporaryDir dir;
    // Half incompressible and half repetitive, so every level meets both kinds of data.
    const QByteArray payload = Payload(70000, false) + Payload(70000, true);
    StrToFile(payload, dir.filePath("source.txt"));
    for (TCompressionLevel level : kLevels) {
        CompressFile(dir.filePath("source.txt"), dir.filePath("packed.z"), level);
        EXPECT_EQ(DecompressBytes(FileToBytes(dir.filePath("packed.z"))), payload);
        // The destination names folders that do not exist yet, so DecompressFile has to create
        // them.
        DecompressFile(dir.filePath("packed.z"), dir.filePath("new/folder/restored.txt"));
        EXPECT_EQ(FileToBytes(dir.filePath("new/folder/restored.txt")), payload) << level;
    }
}

TEST(Compression, PythonReadsOurFilesAndWeReadPythons) {
    if (QStandardPaths::findExecutable("python3").isEmpty()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    QTemporaryDir dir;
    const QByteArray payload = Payload(40000, false) + Payload(40000, true);
    StrToFile(payload, dir.filePath("source.bin"));

    CompressFile(dir.filePath("source.bin"), dir.filePath("ours.z"), clMax);
    // The script decompresses our file, checks that the leading little-endian length equals the
    // number of bytes after it, and writes those bytes out. The pack script below does the reverse
    // at zlib level 9.
    const QString unpack = R"(
import struct, sys, zlib
data = zlib.decompress(open(sys.argv[1], 'rb').read())
(length,) = struct.unpack('<i', data[:4])
assert length == len(data) - 4, (length, len(data))
open(sys.argv[2], 'wb').write(data[4:])
)";
    ASSERT_EQ(RunPython(unpack, {dir.filePath("ours.z"), dir.filePath("python.bin")}), 0);
    EXPECT_EQ(FileToBytes(dir.filePath("python.bin")), payload);

    const QString pack = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(zlib.compress(struct.pack('<i', len(data)) + data, 9))
)";
    ASSERT_EQ(RunPython(pack, {dir.filePath("source.bin"), dir.filePath("theirs.z")}), 0);
    DecompressFile(dir.filePath("theirs.z"), dir.filePath("restored.bin"));
    EXPECT_EQ(FileToBytes(dir.filePath("restored.bin")), payload);
}

// Every message starts with the fixed 'Decompression failed' prefix followed by the reason. A
// forged length announcing a billion bytes over ten real ones is reported by comparing the bytes
// that arrived with the number announced. A negative length, or content too short to hold a
// length, gets its own reason.
TEST(Compression, BadDataRaisesAClearErrorWithoutTrustingTheStoredLength) {
    const QByteArray good = CompressBytes(Payload(5000, false), clDefault);
    QByteArray flipped = good;
    // XOR with 0x55 in the middle damages the deflate data. Flipping the lowest bit of the last
    // byte damages only zlib's trailing checksum.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x55);
    QByteArray badChecksum = good;
    badChecksum[good.size() - 1] = char(badChecksum[good.size() - 1] ^ 1);
    struct Case {
        const char* name;
        QByteArray data;
        QString reason;  // the start of the reason after the fixed prefix
    };
    const Case cases[] = {
        {"empty", QByteArray(), "the compressed data end too early"},
        {"not zlib", QByteArray("plain text, not compressed"), "the compressed data are damaged"},
        {"cut short", good.left(good.size() / 2), "the compressed data end too early"},
        {"damaged", flipped, "the compressed data are damaged"},
        {"wrong checksum", badChecksum, "the compressed data are damaged"},
        {"forged length", ZlibCompress(LengthPrefix(1000000000) + "0123456789"),
         "the decompressed data hold 10 of the 1000000000 bytes announced"},
        {"negative length", ZlibCompress(LengthPrefix(-5) + "abc"), "the stored length -5 is invalid"},
        {"no length", ZlibCompress("ab"), "the decompressed data hold no length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = MessageOf([&] { DecompressBytes(c.data); });
        EXPECT_TRUE(message.startsWith("Decompression failed\r\n\r\n" + c.reason)) << message.toStdString();
    }
    // Content beyond the stored length is not part of the file.
    EXPECT_EQ(DecompressBytes(ZlibCompress(LengthPrefix(3) + "abcdef")), QByteArray("abc"));
}

// A forged length makes DecompressFile fail while the destination keeps its old bytes. The folder
// still lists only the two original files, so no partial or extra file is left. A missing source
// makes both file functions raise 'Unable to open file' with the path.
TEST(Compression, AFailedDecompressionLeavesTheDestinationAlone) {
    QTemporaryDir dir;
    StrToFile(QByteArray("previous"), dir.filePath("dest.txt"));
    StrToFile(ZlibCompress(LengthPrefix(100) + "short"), dir.filePath("forged.z"));
    const QString message =
        MessageOf([&] { DecompressFile(dir.filePath("forged.z"), dir.filePath("dest.txt")); });
    EXPECT_EQ(message, "DecompressFile failed for " + dir.filePath("forged.z") +
                           "\r\n\r\nthe decompressed data hold 5 of the 100 bytes announced");
    EXPECT_EQ(FileToBytes(dir.filePath("dest.txt")), QByteArray("previous"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"dest.txt", "forged.z"}));

    const QString absent = dir.filePath("absent.z");
    EXPECT_TRUE(MessageOf([&] {
                    DecompressFile(absent, dir.filePath("x"));
                }).startsWith("Unable to open file " + absent));
    EXPECT_TRUE(MessageOf([&] {
                    CompressFile(absent, dir.filePath("x"), clMax);
                }).startsWith("Unable to open file " + absent));
}
