// The document: its root, the choice between the two encodings, and the node limit.
#include "foundation/xmlDocument.h"

#include <QIODevice>

#include "foundation/Exceptions.h"
#include "foundation/xmlForms.h"

namespace {

// CountNewNode checks before it increments, so a document counts at most this many nodes. Creating
// a node past the limit raises and leaves the count unchanged.
constexpr int kMaxNodesPerDocument = 100000000;
// Shared by every document in the process. SetMaxDepth changes it, and NestingTooDeepMessage
// reports the new value.
int gMaxDepth = xmlforms::kMaxDepth;

}  // namespace

int xmlforms::MaxDepth() {
    return gMaxDepth;
}

void xmlforms::SetMaxDepth(int depth) {
    gMaxDepth = depth;
}

QString xmlforms::NestingTooDeepMessage() {
    return QStringLiteral("XML elements nested deeper than %1 levels!").arg(gMaxDepth);
}

TxmlDocument::TxmlDocument()
    : FRoot(std::make_unique<TxmlNode>(this)) {}

TxmlDocument::~TxmlDocument() = default;

void TxmlDocument::CountNewNode() {
    if (FNodeCount >= kMaxNodesPerDocument)
        throw Exception(QStringLiteral("Max nodes per document exceeded!"));
    ++FNodeCount;
}

void TxmlDocument::LoadFromBytes(const QByteArray& bytes, bool compressed) {
    ReadFrom(bytes, compressed);
}

qsizetype TxmlDocument::ReadFrom(QByteArrayView bytes, bool compressed) {
    // Children, name and value are cleared first, so empty input leaves an empty root and reports
    // 0 bytes consumed.
    FRoot->Clear();
    FRoot->Name.clear();
    FRoot->SetValue(QString());
    if (bytes.isEmpty())
        return 0;
    return compressed ? xmlforms::ReadCompressed(*this, bytes) : xmlforms::ReadText(*this, bytes);
}

void TxmlDocument::Load(QIODevice& stream, bool compressed) {
    // readAll moves the stream to its end, so the starting position is kept to place the stream
    // just after the consumed bytes. A sequential device cannot seek and is left where readAll
    // stopped.
    const qint64 start = stream.pos();
    const QByteArray data = stream.readAll();
    const qsizetype consumed = ReadFrom(data, compressed);
    // Leave the stream after what was read, as a reader of the stream itself would.
    if (!stream.isSequential())
        stream.seek(start + consumed);
}

void TxmlDocument::LoadFromString(const QString& text, bool compressed) {
    LoadFromBytes(compressed ? text.toLatin1() : text.toUtf8(), compressed);
}

QByteArray TxmlDocument::SaveToBytes(bool compressed) {
    return compressed ? xmlforms::WriteCompressed(*this) : xmlforms::WriteText(*this);
}

QString TxmlDocument::AsString(bool compressed) {
    const QByteArray bytes = SaveToBytes(compressed);
    // Latin-1 maps each byte to one character, so LoadFromString's toLatin1 gives the same bytes
    // back.
    return compressed ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

TxmlNode* TxmlDocument::NodeByPath(const QString& path, bool createIfNotExists) {
    return FRoot->NodeByPath(path, createIfNotExists);
}

TxmlNode* TxmlDocument::NodeByPath(const QStringList& names, bool createIfNotExists) {
    return FRoot->NodeByPath(names, createIfNotExists);
}
