/*
 * Implements whole-file reading and writing, QFile stream helpers, file-name helpers and temporary
 * names over Qt's file classes. Every save, whether through StrToFile, SaveFileAtomically or
 * TAtomicFileWriter, goes through QSaveFile, so the target is replaced only on commit. Failures
 * raise an Exception whose text joins the file name, line breaks and Qt's error string. The
 * extension helpers share ExtensionDot, so a dot inside a folder name never counts as an
 * extension. Streams are handed out as unique_ptr, and CloseFileStream takes them back and flushes
 * them before they are freed.
 */
#include "foundation/FileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"

namespace {

// CreateError and StrToFile put two of these between headline and reason, leaving a blank line;
// OpenFileStream puts one.
const QString kCrLf = QStringLiteral("\r\n");

// Shared by the writer's constructor and Commit, SaveFileAtomically, CreateFileStream and
// CloseFileStream; for example "Unable to create file /tmp/a.txt", an empty line, then Qt's
// reason.
QString CreateError(const QString& fileName, const QString& reason) {
    return QStringLiteral("Unable to create file ") + fileName + kCrLf + kCrLf + reason;
}

// The position of the extension's dot in the last path component, or -1.
qsizetype ExtensionDot(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last '/' belongs to a folder: for "/a.b/c" the dot is at 2 and the slash at
    // 4, so -1. For ".profile" the dot is at 0 and there is no slash (-1), so the dot counts as an
    // extension.
    return dot > fileName.lastIndexOf(u'/') ? dot : -1;
}

// Tests the marks in table order, and the first one that starts the data picks the decoder.
// Without a mark, each byte becomes one Latin-1 character, a decoding that cannot fail.
QString DecodeWithBom(const QByteArray& bytes) {
    struct Bom {
        QByteArray mark;
        QStringConverter::Encoding encoding;
    };
    static const Bom kBoms[] = {
        {QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8},
        {QByteArray("\xFF\xFE"), QStringConverter::Utf16LE},
        {QByteArray("\xFE\xFF"), QStringConverter::Utf16BE},
    };
    for (const Bom& bom : kBoms) {
        if (bytes.startsWith(bom.mark)) {
            QStringDecoder decoder(bom.encoding, QStringConverter::Flag::Stateless);
            // The mark is sliced off, so it never shows up as a character at the start of the
            // text.
            return decoder.decode(QByteArrayView(bytes).sliced(bom.mark.size()));
        }
    }
    return QString::fromLatin1(bytes);
}

// Writes the whole file atomically; returns an empty text on success, else the reason.
QString TrySave(const QString& fileName, const QByteArray& bytes) {
    // The || chain stops at the first failure, so commit runs only after the full byte count was
    // written; an uncommitted QSaveFile discards its temporary when it is destroyed.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return file.errorString();
    }
    return {};
}

}  // namespace

// Opening in the constructor means any existing writer holds an open temporary, ready for
// Device().
TAtomicFileWriter::TAtomicFileWriter(const QString& fileName)
    : FFile(fileName) {
    if (!FFile.open(QIODevice::WriteOnly)) {
        throw Exception(CreateError(fileName, FFile.errorString()));
    }
}

void TAtomicFileWriter::Commit() {
    // commit() also fails when an earlier write through Device() failed, so an incomplete write is
    // reported here and the old file stays.
    if (!FFile.commit()) {
        throw Exception(CreateError(FFile.fileName(), FFile.errorString()));
    }
}

// The same save as StrToFile, but with the "Unable to create file" message.
void SaveFileAtomically(const QString& fileName, const QByteArray& bytes) {
    const QString reason = TrySave(fileName, bytes);
    if (!reason.isEmpty()) {
        throw Exception(CreateError(fileName, reason));
    }
}

void StrToFile(const QByteArray& bytes, const QString& fileName) {
    const QString reason = TrySave(fileName, bytes);
    if (!reason.isEmpty()) {
        throw Exception(QStringLiteral("StrToFile failed for ") + fileName + kCrLf + kCrLf + reason);
    }
}

void StrToFile(const QString& text, const QString& fileName) {
    StrToFile(text.toLatin1(), fileName);
}

QString FileToStr(const QString& fileName) {
    // Only an absent file is turned into an empty text; any other open failure still raises
    // through OpenFileStream, and the stream closes when the pointer leaves scope.
    if (!QFileInfo::exists(fileName)) {
        return {};
    }
    const auto file = OpenFileStream(fileName);
    return DecodeWithBom(file->readAll());
}

QByteArray FileToBytes(const QString& fileName) {
    QFile file(fileName);
    // A missing file, an unreadable file and an empty file all give an empty array, so the caller
    // cannot tell them apart.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

std::unique_ptr<QFile> OpenFileStream(const QString& fileName, QIODevice::OpenMode mode) {
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(mode)) {
        // The message has a single CR LF, not the blank line that CreateError puts.
        throw Exception(QStringLiteral("Unable to open file ") + fileName + kCrLf + file->errorString());
    }
    return file;
}

std::unique_ptr<QFile> CreateFileStream(const QString& fileName, bool create, QIODevice::OpenMode mode) {
    auto file = std::make_unique<QFile>(fileName);
    // Qt empties a file opened write-only; opening an existing file keeps its content, so it
    // is opened for reading as well.
    mode |=
        create ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite | QIODevice::ExistingOnly;
    // The caller's mode is widened, not replaced, so flags passed in, such as Append, stay beside
    // the chosen ones.
    if (!file->open(mode)) {
        throw Exception(CreateError(fileName, file->errorString()));
    }
    return file;
}

void CloseFileStream(std::unique_ptr<QFile>& stream) {
    // A null reference does nothing, so a second call after the first cleared it just returns.
    if (!stream) {
        return;
    }
    // Moving out clears the caller's pointer before the flush, so even when the flush raises, the
    // caller no longer holds the stream and the file is closed as the exception leaves.
    const std::unique_ptr<QFile> file = std::move(stream);
    // Only an open, writable stream can hold unwritten data; any other is just closed.
    if (file->isOpen() && file->isWritable() && !file->flush()) {
        throw Exception(CreateError(file->fileName(), file->errorString()));
    }
}

QString FileExtensionLower(const QString& fileName) {
    const qsizetype dot = ExtensionDot(fileName);
    // For "Report.TXT" the dot is at 6, giving "txt"; for "a.b/c" it is -1, giving an empty text.
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

QString FileNameWithoutExtension(const QString& fileName) {
    const qsizetype dot = ExtensionDot(fileName);
    const qsizetype start = fileName.lastIndexOf(u'/') + 1;
    // A length of -1 takes the rest. For "/x/data.xml", start is 3 and the dot 7, so the length is
    // 4 and gives "data".
    return fileName.mid(start, dot < 0 ? -1 : dot - start);
}

QString ExcludeTrailingBackslash(const QString& path) {
    // Only one trailing '/' goes: "a//" becomes "a/".
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

QString IncludeTrailingBackslash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

bool DirectoryExists(const QString& path) {
    const QFileInfo info(path);
    // A folder can only be entered with its execute permission, so one that exists but cannot be
    // entered counts as absent; an empty path is refused outright.
    return !path.isEmpty() && info.isDir() && info.isExecutable();
}

bool FileExistsQuiet(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

TDateTime FileDate(const QString& path) {
    if (!FileExistsQuiet(path)) {
        return -1;
    }
    return QDateTimeToDateTime(QFileInfo(path).lastModified());
}

bool BackupFile(const QString& fileName) {
    if (!FileExistsQuiet(fileName)) {
        return false;
    }
    const qsizetype dot = ExtensionDot(fileName);
    // "data.xml" becomes "data.~xml" and "README" becomes "README.~". The old copy is removed
    // first because QFile::copy does not overwrite an existing file.
    const QString backup = dot < 0 ? fileName + QStringLiteral(".~")
                                   : fileName.left(dot) + QStringLiteral(".~") + fileName.mid(dot + 1);
    QFile::remove(backup);
    return QFile::copy(fileName, backup);
}

QString UniqueTempFileName(const QString& pattern) {
    const QString folder = IncludeTrailingBackslash(QDir::tempPath());
    QString shape = pattern;
    shape.replace(u'\\', u'/');
    // replace later changes every "%s" in the pattern, and all of them get the same letters.
    if (!shape.contains(QStringLiteral("%s"))) {
        return folder + shape;  // nothing to vary: drawing again would never end
    }
    for (;;) {
        // Ten fresh letters on each pass; the loop ends only when neither the name nor, for a
        // pattern with a folder, its first folder exists.
        const QString letters = RandomLetters(10);
        const QString name = folder + QString(shape).replace(QStringLiteral("%s"), letters);
        // For "%s/a.file" the folder named by the letters must be new as well.
        const qsizetype slash = shape.indexOf(u'/');
        // Only the part before the first '/' is checked as the folder: for "%s/a.file" with the
        // letters "abcdefghij" that is the temp folder + "abcdefghij".
        const bool folderTaken =
            slash >= 0 &&
            QFileInfo::exists(folder + QString(shape.left(slash)).replace(QStringLiteral("%s"), letters));
        if (!folderTaken && !QFileInfo::exists(name)) {
            return name;
        }
    }
}

QString FileVersionText(const QString& /*fileName*/, int parts) {
    const QStringList fields = QStringLiteral(SORELL_VERSION_TEXT).trimmed().split(u'.');
    return fields.mid(0, std::max(parts, 1)).join(u'.');
}
