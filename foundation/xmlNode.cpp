// The element tree: creation, ownership and navigation of nodes.
#include <atomic>

#include "foundation/Exceptions.h"
#include "foundation/xmlDocument.h"

namespace {

// Documents share nothing but this count, kept for diagnostics (leak checks in tests).
std::atomic<qint64> liveNodes{0};

}  // namespace

// A node with no parent and an empty name and value; the document is still told of it.
TxmlNode::TxmlNode(TxmlDocument* document)
    : TxmlNode(document, nullptr, QString(), QString()) {}

TxmlNode::TxmlNode(TxmlDocument* document, TxmlNode* parent, const QString& name, const QString& value)
    : Name(name)
    , FValue(value)
    , FParent(parent)
    , FDocument(document) {
    // A node built without a document still counts in liveNodes, but no document counts it.
    if (FDocument != nullptr)
        FDocument->CountNewNode();
    ++liveNodes;
}

// Children are owned through FChildren, so destroying a node destroys its whole subtree, and each
// node lowers the count.
TxmlNode::~TxmlNode() {
    --liveNodes;
}

qint64 TxmlNode::LiveNodeCount() {
    return liveNodes.load();
}

// Negative indexes and indexes past the end raise: with 3 children, index 3 gives "List index out
// of bounds (3)".
TxmlNode* TxmlNode::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FChildren[static_cast<size_t>(index)].get();
}

// The children and their subtrees are destroyed, so pointers handed out earlier no longer hold.
void TxmlNode::Clear() {
    FChildren.clear();
}

// Appended, so children keep the order they were created in; the returned pointer stays owned by
// this node.
TxmlNode* TxmlNode::CreateSubNode(const QString& name, const QString& value) {
    FChildren.push_back(std::unique_ptr<TxmlNode>(new TxmlNode(FDocument, this, name, value)));
    return FChildren.back().get();
}

// Names match case-insensitively and the first child wins: with "Width" and "WIDTH" present,
// "width" finds "Width". A '/' is refused because NodeByPath splits on it.
TxmlNode* TxmlNode::NodeByName(const QString& name, bool createIfNotExists) {
    if (name.contains(QLatin1Char('/')))
        throw Exception(QStringLiteral("XML node can't contain slash characters: ") + name);
    for (const auto& child : FChildren)
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0)
            return child.get();
    return createIfNotExists ? CreateSubNode(name) : nullptr;
}

// Empty segments are skipped: "a//b/" walks a, then b, and an empty path returns this node.
TxmlNode* TxmlNode::NodeByPath(const QString& path, bool createIfNotExists) {
    return NodeByPath(path.split(QLatin1Char('/'), Qt::SkipEmptyParts), createIfNotExists);
}

// Without createIfNotExists the walk stops at the first missing name; with it, every missing level
// is created in turn.
TxmlNode* TxmlNode::NodeByPath(const QStringList& names, bool createIfNotExists) {
    TxmlNode* node = this;
    for (const QString& name : names) {
        node = node->NodeByName(name, createIfNotExists);
        if (node == nullptr)
            return nullptr;
    }
    return node;
}
