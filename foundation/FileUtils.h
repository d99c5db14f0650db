// Whole-file input and output with the system's fixed messages, file streams over QFile,
// file-name helpers, temporary names, the program's version text, and the atomic writer
// through which every save replaces a file only once the new one is complete.
#pragma once

#include <memory>

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include "foundation/DateTime.h"

// Writes the bytes as the whole file, created or replaced; the text overload writes Latin-1.
// The old file is replaced only when the new one is complete. On failure raises
// "StrToFile failed for " + fileName + CR LF CR LF + the reason.
void StrToFile(const QByteArray& bytes, const QString& fileName);
void StrToFile(const QString& text, const QString& fileName);

// The whole file as text: a byte-order mark selects UTF-8 or UTF-16 (LE or BE), otherwise
// Latin-1. An absent file gives an empty text; an unreadable one raises as OpenFileStream.
QString FileToStr(const QString& fileName);

// The raw bytes; empty on any failure.
QByteArray FileToBytes(const QString& fileName);

// On failure raises "Unable to open file " + fileName + CR LF + the reason.
std::unique_ptr<QFile> OpenFileStream(const QString& fileName,
                                      QIODevice::OpenMode mode = QIODevice::ReadOnly);

// Opens for writing; with `create` the file is created or emptied first, without it the file
// must exist. On failure raises "Unable to create file " + fileName + CR LF CR LF + the reason.
// (The sharing mode of the original platform has no counterpart here.)
std::unique_ptr<QFile> CreateFileStream(const QString& fileName, bool create = true,
                                        QIODevice::OpenMode mode = QIODevice::WriteOnly);

// Closes and frees the stream and clears the reference. Data that cannot be flushed raises
// "Unable to create file " + fileName + CR LF CR LF + the reason instead of vanishing.
void CloseFileStream(std::unique_ptr<QFile>& stream);

// The extension without its dot, lower case ("" when there is none).
QString FileExtensionLower(const QString& fileName);
// The file's name without folder and extension.
QString FileNameWithoutExtension(const QString& fileName);

// The path separator is '/'; the names are the system's.
QString ExcludeTrailingBackslash(const QString& path);
QString IncludeTrailingBackslash(const QString& path);

// Whether the folder exists and can be entered.
bool DirectoryExists(const QString& path);
// Whether a file (not a folder) exists; never asks the user anything.
bool FileExistsQuiet(const QString& path);

// The file's last modification time; -1 when there is no such file.
TDateTime FileDate(const QString& path);

// Copies the file to the same name with its extension prefixed by "~" (data.xml -> data.~xml),
// replacing an older copy. False when there is nothing to copy or the copy fails.
bool BackupFile(const QString& fileName);

// A name in the user's temporary folder: "%s" in the pattern becomes ten random lower-case
// letters, drawn again until nothing of that name exists. A pattern such as "%s\a.file" names a
// file in a folder that does not exist yet (the caller creates it); '\' is taken as '/'. A
// pattern without "%s" gives that name as it is.
QString UniqueTempFileName(const QString& pattern);

// The program's version ("0.1.0.0" style), shortened to its first `parts` dot-separated fields.
// The file name is accepted for the callers' sake: the version is the one this build carries.
QString FileVersionText(const QString& fileName = {}, int parts = 4);

// Writes a file through a temporary in the same folder that is renamed over the old file only
// on Commit, so a failed or interrupted save leaves the previous file as it was. Without Commit
// (for example when an exception passes) the temporary is discarded.
class TAtomicFileWriter {
public:
    // Raises "Unable to create file " + fileName + CR LF CR LF + the reason.
    explicit TAtomicFileWriter(const QString& fileName);

    QIODevice& Device() { return FFile; }
    // Raises "Unable to create file " + fileName + CR LF CR LF + the reason when the data could not
    // be written completely; the old file then stays.
    void Commit();

private:
    QSaveFile FFile;
};

void SaveFileAtomically(const QString& fileName, const QByteArray& bytes);
