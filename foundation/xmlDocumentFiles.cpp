// Documents to and from files and streams. A save replaces the file only once the new one is
// complete, so a failed save never costs the previous file.
#include <QIODevice>

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/xmlDocument.h"

void TxmlDocument::Load(const QString& fileName, bool compressed) {
    ReadFrom({}, compressed);
    if (!FileExistsQuiet(fileName))
        return;
    const std::unique_ptr<QFile> stream = OpenFileStream(fileName);
    Load(*stream, compressed);
}

void TxmlDocument::Save(const QString& fileName, bool compressed) {
    SaveFileAtomically(fileName, SaveToBytes(compressed));
}

void TxmlDocument::Save(QIODevice& stream, bool compressed) {
    const QByteArray bytes = SaveToBytes(compressed);
    if (stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Stream write error"));
}
