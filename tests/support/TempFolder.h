// Files for tests: a private folder that goes away with the test, and whole-file reads and
// writes done without the code under test.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// Below the test's TMPDIR; removed with everything in it when the object goes.
class TTempFolder {
public:
    bool IsValid() const { return FDir.isValid(); }
    // The folder itself, and an entry in it.
    QString Path() const { return FDir.path(); }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // Everything in the folder, hidden entries and sub-folders included, in name order.
    QStringList Entries() const {
        return QDir(FDir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

private:
    QTemporaryDir FDir;
};

// The file's bytes; a file that cannot be read fails the test and gives no bytes.
inline QByteArray FileBytes(const QString& fileName) {
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

// Creates or replaces the file with exactly these bytes; a failure fails the test.
inline void WriteFileBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << fileName.toStdString();
}

}  // namespace testsupport
