// The element tree of every structured file (studies, instrument settings, list persistence):
// named elements with one text value and ordered children, read and written as indented UTF-8
// XML text or as the compact binary form in which each element name is written only once.
#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class QIODevice;
class TxmlDocument;

// One element. A node owns its children; nodes are created by their parent (CreateSubNode,
// NodeByName with createIfNotExists) or as a document's root. There are no attributes and no
// mixed content: attributes met while reading become child elements.
//
// Member functions need a node. Where the system reads the value of a node that may be
// missing, the static ValueOf/IntValueOf/DoubleValueOf take the pointer and give the empty
// text or 0 for nil.
class TxmlNode {
public:
    // A node without a parent: a document's root, or a free-standing tree.
    explicit TxmlNode(TxmlDocument* document = nullptr);
    ~TxmlNode();
    TxmlNode(const TxmlNode&) = delete;
    TxmlNode& operator=(const TxmlNode&) = delete;

    // Kept as read or set, with its case. Must not contain '/'.
    QString Name;

    TxmlNode* Parent() const { return FParent; }
    TxmlDocument* Document() const { return FDocument; }

    // Children, in document order.
    int Count() const { return static_cast<int>(FChildren.size()); }
    TxmlNode* GetItem(int index) const;
    void Clear();

    // The first child named `name` (case-insensitive); created (empty) when missing and
    // createIfNotExists, otherwise nil. Raises for a name containing '/'.
    TxmlNode* NodeByName(const QString& name, bool createIfNotExists = false);
    // Names separated by '/', resolved one NodeByName at a time; nil at the first missing step.
    TxmlNode* NodeByPath(const QString& path, bool createIfNotExists = false);
    TxmlNode* NodeByPath(const QStringList& names, bool createIfNotExists = false);

    // Appends a child without looking for one of the same name.
    TxmlNode* CreateSubNode(const QString& name, const QString& value = QString());
    TxmlNode* CreateIntSubNode(const QString& name, int value);
    TxmlNode* CreateDoubleSubNode(const QString& name, double value);
    TxmlNode* CreateBoolSubNode(const QString& name, bool value);

    // The node's own value (unescaped text). Numbers use the transport format.
    const QString& GetValue() const { return FValue; }
    void SetValue(const QString& value) { FValue = value; }
    void SetIntValue(int value);
    // 0 when the value is no transport-format number; a number that is not a whole number
    // (1.5) raises the integer conversion error.
    int GetIntValue() const;
    // 15 significant digits, transport format.
    void SetDoubleValue(double value);
    // 0 when the value is no transport-format number.
    double GetDoubleValue() const;
    void SetBoolValue(bool value);

    static QString ValueOf(const TxmlNode* node);
    static int IntValueOf(const TxmlNode* node);
    static double DoubleValueOf(const TxmlNode* node);

    // Values of children by name: empty text or 0 when the child is missing.
    QString SubNodeValue(const QString& name);
    int SubNodeIntValue(const QString& name);
    double SubNodeDoubleValue(const QString& name);
    // `defaultValue` when the child is missing or empty, else whether its value is "true".
    bool SubNodeBoolValue(const QString& name, bool defaultValue);
    // Set the value of the child `name`, creating it when missing.
    void Write(const QString& name, const QString& text);
    void WriteInt(const QString& name, int value);
    void WriteDouble(const QString& name, double value);

    // One child per field of a record described by a layout text of type letters, each
    // optionally followed by the field's name ("dDateTime,iGain,lSEM"), separated by blanks,
    // tabs, line breaks, ',' or ';'. Letters (either case) and the C++ type of their field:
    //   B quint8   C char (Latin-1)   D double   I qint32   W quint16   L bool
    //   S QString  T<size> a short string of <size> bytes: length byte, then Latin-1 bytes
    // `record` points to a standard-layout struct whose fields follow the layout in order;
    // offsets follow C++ alignment unless isPacked (then the struct must be packed).
    // recordSize (sizeof the struct; 0 skips the check) must equal the layout's size.
    void StoreRecord(const void* record, const QString& fields, int recordSize, bool ignoreDefaults = false,
                     bool isPacked = false);
    // The reverse for B, D, I, L, S, W (C and T fields are skipped); a missing child leaves
    // its field unchanged, or zeroes it when clearMissing.
    void RestoreRecord(void* record, const QString& fields, int recordSize, bool clearMissing = false,
                       bool isPacked = false);

    // Nodes alive in the process, for diagnostics.
    static qint64 LiveNodeCount();

private:
    TxmlNode(TxmlDocument* document, TxmlNode* parent, const QString& name, const QString& value);

    QString FValue;
    TxmlNode* FParent = nullptr;
    TxmlDocument* FDocument = nullptr;
    std::vector<std::unique_ptr<TxmlNode>> FChildren;
};

class TxmlDocument {
public:
    TxmlDocument();
    ~TxmlDocument();
    TxmlDocument(const TxmlDocument&) = delete;
    TxmlDocument& operator=(const TxmlDocument&) = delete;

    // The document element; its Name is set by the caller before saving, by the reader on loading.
    TxmlNode* Root() const { return FRoot.get(); }

    // The name table of the compressed form, rebuilt by every compressed save or load.
    QStringList UniqueNodeNames;
    // Written in front of the text form.
    QString Header = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    // Whether the text form also writes elements with neither value nor children.
    bool SaveBlankNodes = false;
    // Set by reading: true when the input was 8-bit text (UTF-8), false when UTF-16.
    bool ANSIRead = true;
    // Nodes ever created for this document; more than 100000000 raise an error.
    int NodeCount() const { return FNodeCount; }

    // Clears the tree, then reads the file when it exists (a missing file leaves it empty).
    void Load(const QString& fileName, bool compressed = false);
    // Clears the tree and reads the rest of the stream. A reading error leaves the part
    // read so far in the tree.
    void Load(QIODevice& stream, bool compressed = false);
    void LoadFromBytes(const QByteArray& bytes, bool compressed = false);
    // The text form from its UTF-8 encoding; the compressed form from one byte per character
    // (the inverse of AsString).
    void LoadFromString(const QString& text, bool compressed = false);

    // Creates or replaces the file.
    void Save(const QString& fileName, bool compressed = false);
    void Save(QIODevice& stream, bool compressed = false);
    QByteArray SaveToBytes(bool compressed = false);
    // The text form decoded from UTF-8; the compressed form one character per byte.
    QString AsString(bool compressed = false);

    TxmlNode* NodeByPath(const QString& path, bool createIfNotExists = false);
    TxmlNode* NodeByPath(const QStringList& names, bool createIfNotExists = false);

private:
    friend class TxmlNode;
    void CountNewNode();
    // Clears the tree and reads `bytes` into it; returns the number of bytes consumed.
    qsizetype ReadFrom(QByteArrayView bytes, bool compressed);

    int FNodeCount = 0;
    std::unique_ptr<TxmlNode> FRoot;
};
