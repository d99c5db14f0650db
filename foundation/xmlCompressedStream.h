// The compressed form of TxmlDocument element by element (layout in xmlCompressedForm.h): a
// reader that hands out one element at a time and a writer that takes elements in document
// order. The document loads and saves the form through them; files too large to hold as a tree
// (a study of millions of readings) use them directly.
#pragma once

#include <string_view>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

class QIODevice;
class TxmlNode;

// Reads the compressed form as a stream of tokens. Study files travel between machines, so every
// length and code is checked against the data before it is used; what was handed out before
// damage stays valid.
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
    // Whether strings are UTF-16 (current files) or UTF-8 (older files); known once the root
    // element has started, and false before.
    bool Wide() const { return FWide; }
    // The value of the element just started, as stored (UTF-16LE or UTF-8 bytes), and decoded.
    // A value cut off by the end of the data raises here or at the next token, not at its
    // element's start, so the element has still been seen with its name.
    QByteArrayView ValueBytes() const {
        if (FValueCutOff) [[unlikely]]
            RaiseStringEof();
        return FValue;
    }
    QString Value() const { return Decode(ValueBytes()); }
    QString Decode(QByteArrayView bytes) const;
    qsizetype Position() const { return FPosition; }

private:
    void CheckSignature();
    void ReadRoot();
    void ReadValue();
    quint16 ReadWord();
    QByteArrayView ReadStringBytes();
    const QString& NameOfCode(int code) const;
    void StartElement(quint16 code);
    void CheckClosingName(int closing) const;
    [[noreturn]] void RaiseIntegerEof() const;
    [[noreturn]] void RaiseStringEof() const;
    [[noreturn]] void RaiseUnknownCode(int code) const;
    [[noreturn]] void RaiseClosingInPlaceOfElement(quint16 code) const;

    QByteArrayView FData;
    qsizetype FPosition = 0;
    qsizetype FRootStart = 0;
    bool FWide = false;
    bool FRootRead = false;
    QStringList FNames;
    std::vector<int> FOpen;  // name codes of the open elements
    int FCode = 0;
    QByteArrayView FValue;
    bool FValueCutOff = false;  // the started element's value runs past the end of the data
};

// Writes the compressed form to a device as elements arrive. The form leaves out elements with
// neither value nor children, so an element with an empty value is held back until its first
// child is begun and is left out when it ends with none. Writes go out in large blocks.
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
    // The name table so far: the names written, in the order of their codes.
    QStringList Names() const;

    void BeginElement(int nameHandle, QStringView value = {});
    void EndElement();
    // An element without children; nothing is written for an empty value.
    void LeafElement(int nameHandle, QStringView value);
    // The same for a value of ASCII characters, without building a QString.
    void LeafElementAscii(int nameHandle, std::string_view value);
    // The element and its subtree; a node without a name is left out with its subtree.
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
    // The table is case-sensitive, as the name codes are: every name keeps its case.
    QHash<QString, int> FHandles;
    QStringList FHandleNames;
    std::vector<int> FHandleCodes;  // 0 until the name is written
    int FNameCount = 0;
    std::vector<TOpenElement> FOpen;
    bool FHeldBack = false;  // whether any open element is held back
};
