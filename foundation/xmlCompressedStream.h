// Element-by-element access to the compressed form of TxmlDocument, for files too large to hold
// as a tree (a study of millions of readings): a reader that hands out one element at a time and
// a writer that takes elements in document order. The bytes are exactly those of the document's
// own compressed form (layout in xmlCompressedForm.h).
#pragma once

#include <string_view>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

class QIODevice;
class TxmlNode;

// Reads the compressed form as a stream of tokens. Every length and code is checked against the
// data, and errors carry the texts of the document reader, so a damaged file fails the same way
// whichever reader meets it; what was handed out before the damage stays valid.
class TxmlCompressedReader {
public:
    enum TToken { ctStart, ctEnd, ctEndOfData };

    // Empty data holds an empty document (the first token is ctEndOfData). Data of 1 to 15 bytes,
    // or data that starts with neither signature, raises "Not a compressed XML file!".
    explicit TxmlCompressedReader(QByteArrayView data);

    // The next token. ctStart: an element begins; Code, Name and the value describe it. ctEnd: the
    // innermost open element closes (a closing code of another name raises "Expected %s but found
    // %s!"). ctEndOfData: the data ends; elements still open end with it, and anything after the
    // root element is not read.
    TToken Next();
    // After ctStart: passes over the element's children and its closing code. Raises as Next does.
    void SkipElement();
    // After ctStart: reads the element's children into `node` (appended as new children), up to
    // and including the element's closing code.
    void ReadChildren(TxmlNode& node);

    // Open elements; the root counts 1.
    int Depth() const { return static_cast<int>(FOpen.size()); }
    // The name code of the element just started: its position in Names(), counted from 1.
    int Code() const { return FCode; }
    const QString& Name() const { return FNames[FCode - 1]; }
    // The name table so far, in order of first use.
    const QStringList& Names() const { return FNames; }
    // Whether strings are UTF-16 (current files) or UTF-8 (older files).
    bool Wide() const { return FWide; }
    // The value of the element just started, as stored (UTF-16LE or UTF-8 bytes), and decoded.
    QByteArrayView ValueBytes() const { return FValue; }
    QString Value() const;
    QString Decode(QByteArrayView bytes) const;
    qsizetype Position() const { return FPosition; }

private:
    void CheckSignature();
    void ReadRoot();
    quint16 ReadWord();
    QByteArrayView ReadStringBytes();
    const QString& NameOfCode(int code) const;
    void StartElement(quint16 code);
    [[noreturn]] void RaiseStringEof() const;

    QByteArrayView FData;
    qsizetype FPosition = 0;
    qsizetype FRootStart = 0;
    bool FWide = true;
    bool FRootRead = false;
    QStringList FNames;
    std::vector<int> FOpen;  // name codes of the open elements
    int FCode = 0;
    QByteArrayView FValue;
};

// Writes the compressed form to a device as elements arrive. An element with an empty value is
// held back until its first child is written and is left out when it ends with none, so the
// output equals what TxmlDocument writes for the same tree. Writes go out in large blocks.
class TxmlCompressedWriter {
public:
    // Writes the signature. Raises "Stream write error" when the device takes fewer bytes.
    explicit TxmlCompressedWriter(QIODevice& device);
    ~TxmlCompressedWriter();
    TxmlCompressedWriter(const TxmlCompressedWriter&) = delete;
    TxmlCompressedWriter& operator=(const TxmlCompressedWriter&) = delete;

    // A handle for a name, so that writing an element costs no lookup of its name. The name
    // enters the name table only when an element of that name is actually written.
    int NameHandle(const QString& name);

    void BeginElement(int nameHandle, QStringView value = {});
    void EndElement();
    // An element without children; nothing is written for an empty value.
    void LeafElement(int nameHandle, QStringView value);
    // The same for a value of ASCII characters, without building a QString.
    void LeafElementAscii(int nameHandle, std::string_view value);
    // The element and its subtree as the document writer writes them.
    void WriteNode(const TxmlNode& node);
    // The children of `node` (not the node itself).
    void WriteChildren(const TxmlNode& node);

    // Writes what is buffered. Raises "Stream write error" when the device takes fewer bytes; ending
    // with elements still open, or ending more elements than were begun, is an error of the caller.
    void Finish();

private:
    struct TOpenElement {
        int Handle;
        bool Written;
        QString Value;  // kept only while the element is held back
    };

    void Flush();
    void WriteHeldBack();
    void WriteStart(int handle, QStringView value);
    void WriteAsciiString(std::string_view text);
    void WriteString(QStringView text);
    void WriteLength(quint32 length);
    void WriteWord(quint16 value);
    void WriteInteger(quint32 value);
    int CodeOf(int handle);
    void FlushIfFull();

    QIODevice& FDevice;
    QByteArray FBuffer;
    QStringList FHandleNames;
    std::vector<int> FHandleCodes;  // 0 until the name is written
    int FNameCount = 0;
    std::vector<TOpenElement> FOpen;
    bool FHeldBack = false;  // whether any open element is held back
};
