// The compressed form one element at a time. The reader keeps only the stack of open elements
// and the name table; the writer keeps the name table and one output block. Layout and
// signatures are those of xmlCompressedForm.h.
#include "foundation/xmlCompressedStream.h"

#include <QIODevice>
#include <QtEndian>

#include "foundation/Exceptions.h"
#include "foundation/xmlCompressedForm.h"
#include "foundation/xmlDocument.h"
#include "foundation/xmlForms.h"

using namespace xmlforms;

namespace {

// The same texts that xmlCompressedReader.cpp raises, so both readers report damaged data with the
// same words; they are built once and reused on every failure.
const QString& IntegerEofMessage() {
    static const QString message = QStringLiteral("Unable to execute \"StreamReadInteger\", stream EOF!");
    return message;
}

const QString& StringEofMessage() {
    static const QString message = QStringLiteral("Unable to execute \"StreamReadString\", stream EOF!");
    return message;
}

const QString& NotCompressedMessage() {
    static const QString message = QStringLiteral("Not a compressed XML file!");
    return message;
}

// The little-endian number at `at`; the caller has checked that the data holds it.
template <typename T>
T NumberAt(QByteArrayView data, qsizetype at) {
    // qFromLittleEndian reads through an unaligned pointer, so any offset works.
    return qFromLittleEndian<T>(data.data() + at);
}

// Reads the string at `position` as stored (bytes, or UTF-16LE code units when wide) and moves
// past it; false, with nothing moved, when the data ends first.
bool ReadString(QByteArrayView data, qsizetype& position, bool wide, QByteArrayView& bytes) {
    const qsizetype remaining = data.size() - position;
    // Every check here runs before position is written, so a failure leaves the caller's position
    // where it was.
    if (remaining < 1)
        return false;
    qint64 length = static_cast<quint8>(data[position]);
    qsizetype at = position + 1;
    if (length == kLongStringEscape) {
        // The 5 covers the escape byte and its 32-bit length. For example, FF 2C 01 00 00 gives a
        // length of 300, which is 600 bytes when wide.
        if (remaining < 5)
            return false;
        length = NumberAt<quint32>(data, at);
        at += 4;
    }
    // Kept in qint64, so doubling a 32-bit length cannot overflow before it is compared.
    const qint64 count = wide ? 2 * length : length;
    if (count > data.size() - at)
        return false;
    position = at + static_cast<qsizetype>(count);
    bytes = data.sliced(at, static_cast<qsizetype>(count));
    return true;
}

// Output is handed to the device in blocks of this size.
constexpr qsizetype kBlockSize = 1 << 20;

}  // namespace

// ---- Reader ----

TxmlCompressedReader::TxmlCompressedReader(QByteArrayView data)
    : FData(data) {
    // Empty data skips the check; Next then finds FPosition at the end and reports ctEndOfData, so
    // empty data reads as a document with no root.
    if (!FData.isEmpty())
        CheckSignature();
}

void TxmlCompressedReader::CheckSignature() {
    // Data in the older form, whose signature is one 32-bit value, still needs 16 bytes.
    if (FData.size() < 16)
        throw Exception(NotCompressedMessage());
    if (NumberAt<quint32>(FData, 0) == kOlderCompressedSignature) {
        // The older signature takes only 4 bytes, and the root follows straight after it.
        FPosition = 4;
        return;
    }
    for (size_t i = 0; i < kCompressedSignature.size(); ++i)
        if (NumberAt<quint32>(FData, static_cast<qsizetype>(4 * i)) != kCompressedSignature[i])
            throw Exception(NotCompressedMessage());
    FPosition = 16;
}

quint16 TxmlCompressedReader::ReadWord() {
    if (FData.size() - FPosition < 2) [[unlikely]]
        RaiseIntegerEof();
    const auto value = NumberAt<quint16>(FData, FPosition);
    FPosition += 2;
    return value;
}

void TxmlCompressedReader::RaiseIntegerEof() const {
    throw Exception(IntegerEofMessage());
}

void TxmlCompressedReader::RaiseStringEof() const {
    throw Exception(StringEofMessage());
}

void TxmlCompressedReader::RaiseUnknownCode(int code) const {
    throw Exception(QStringLiteral("Unknown element name code %1 in compressed XML file at byte %2!")
                        .arg(code)
                        .arg(FPosition - 2));
}

QByteArrayView TxmlCompressedReader::ReadStringBytes() {
    QByteArrayView bytes;
    if (!ReadString(FData, FPosition, FWide, bytes))
        RaiseStringEof();
    return bytes;
}

QString TxmlCompressedReader::Decode(QByteArrayView bytes) const {
    return DecodeText(bytes, FWide);
}

const QString& TxmlCompressedReader::NameOfCode(int code) const {
    // Codes count from 1, because 0 marks a name given inline; the first name in the table has
    // code 1.
    if (code < 1 || code > FNames.size())
        RaiseUnknownCode(code);
    return FNames[code - 1];
}

void TxmlCompressedReader::StartElement(quint16 code) {
    if (code & kClosingBit) [[unlikely]]
        RaiseClosingInPlaceOfElement(code);
    if (code == 0) {
        FNames.append(Decode(ReadStringBytes()));
        // The new name's code is the table's new size: the third distinct name gets code 3,
        // matching what the writer gave it.
        FCode = static_cast<int>(FNames.size());
    } else {
        // Code 0 was dealt with above, so only the upper bound needs checking.
        if (code > FNames.size()) [[unlikely]]
            RaiseUnknownCode(code);
        FCode = code;
    }
    ReadValue();
    FOpen.push_back(FCode);
}

void TxmlCompressedReader::RaiseClosingInPlaceOfElement(quint16 code) const {
    throw Exception(QStringLiteral("Expected an element but found closing code %1 at byte %2!")
                        .arg(code)
                        .arg(FPosition - 2));
}

void TxmlCompressedReader::ReadValue() {
    // A value that runs past the end is not raised here; the flag makes the following Next raise
    // it, so the current token can still be returned.
    FValueCutOff = !ReadString(FData, FPosition, FWide, FValue);
}

void TxmlCompressedReader::ReadRoot() {
    // Strings are 16-bit in current files and UTF-8 in older ones; the root's name read as bytes
    // shows which, as a 16-bit name has NUL high bytes. (A root name of one character cannot be
    // told apart this way; the system's document names are long.)
    FRootStart = FPosition;
    const quint16 code = ReadWord();
    if (code == 0) {
        // This is read as 8-bit, since FWide starts false. A root named "Study" that was stored
        // wide has length 5 and 10 bytes; read as 8-bit, the first 5 bytes include NUL high bytes.
        const QByteArrayView name = ReadStringBytes();
        if (name.contains('\0')) {
            FWide = true;
            // Goes back to the root's code and reads it again as wide; the wrongly read name never
            // reached the table.
            FPosition = FRootStart;
            StartElement(ReadWord());
            return;
        }
        FNames.append(Decode(name));
        // The root's inline name is the first entry in the table, so its code is 1.
        FCode = 1;
        ReadValue();
        FOpen.push_back(FCode);
        return;
    }
    StartElement(code);
}

TxmlCompressedReader::TToken TxmlCompressedReader::Next() {
    // The first call reads the root and decides the string width; every later call reads one
    // element start or one closing code.
    if (!FRootRead) {
        FRootRead = true;
        // A document without a named root is saved as the signature alone.
        if (FPosition >= FData.size())
            return ctEndOfData;
        ReadRoot();
        return ctStart;
    }
    // This raises the value cut off by the previous ReadValue.
    if (FValueCutOff) [[unlikely]]
        RaiseStringEof();
    // Once the root has closed, any trailing bytes are ignored.
    if (FOpen.empty() || FPosition >= FData.size())
        return ctEndOfData;
    const quint16 code = ReadWord();
    if (code & kClosingBit) {
        const int closing = code & ~kClosingBit;
        // If the codes match, the element closes without any string comparison; the names are
        // compared only when the codes differ.
        if (closing != FOpen.back()) [[unlikely]]
            CheckClosingName(closing);
        FOpen.pop_back();
        return ctEnd;
    }
    // Checked before a child is opened, so FOpen never holds more than MaxDepth() elements.
    if (FOpen.size() >= static_cast<size_t>(MaxDepth())) [[unlikely]]
        throw Exception(NestingTooDeepMessage());
    StartElement(code);
    return ctStart;
}

// A closing code of another name still closes the element when the names differ only in case.
void TxmlCompressedReader::CheckClosingName(int closing) const {
    const QString found = QLatin1Char('/') + NameOfCode(closing);
    const QString expected = QLatin1Char('/') + FNames[FOpen.back() - 1];
    if (found.compare(expected, Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("Expected %1 but found %2!").arg(expected.toLower(), found));
}

void TxmlCompressedReader::SkipElement() {
    // Meant to be called right after the ctStart of the element to skip, while it is on top of
    // FOpen. With 3 open elements, outer is 2, and Next runs until that element's closing code
    // brings the count back to 2.
    const size_t outer = FOpen.size() - 1;
    while (FOpen.size() > outer) {
        if (Next() == ctEndOfData)
            return;
    }
}

void TxmlCompressedReader::ReadChildren(TxmlNode& node) {
    const size_t outer = FOpen.size() - 1;
    // parents mirrors the open elements above outer, so each new child is created under the
    // element it was read inside.
    std::vector<TxmlNode*> parents{&node};
    for (;;) {
        const TToken token = Next();
        if (token == ctEndOfData)
            return;
        if (token == ctEnd) {
            // A closing code that brings the count back to outer closes `node` itself; any other
            // closes a child, which is popped.
            if (FOpen.size() == outer)
                return;
            parents.pop_back();
            continue;
        }
        TxmlNode* child = parents.back()->CreateSubNode(Name());
        child->SetValue(Value());
        parents.push_back(child);
    }
}

// ---- Writer ----

TxmlCompressedWriter::TxmlCompressedWriter(QIODevice& device)
    : FDevice(device) {
    // Only the current signature is ever written.
    for (const quint32 value : kCompressedSignature)
        WriteInteger(value);
}

TxmlCompressedWriter::~TxmlCompressedWriter() = default;

// Handles are given from 0 in the order names are first registered. A code is given only when the
// name is first written, so a handle whose code is still 0 has not been written yet.
int TxmlCompressedWriter::NameHandle(const QString& name) {
    const auto found = FHandles.constFind(name);
    if (found != FHandles.cend())
        return *found;
    const auto handle = static_cast<int>(FHandleNames.size());
    FHandles.insert(name, handle);
    FHandleNames.append(name);
    FHandleCodes.push_back(0);
    return handle;
}

QStringList TxmlCompressedWriter::Names() const {
    // The table in code order, holding only names that were written. For example, handles A, B and
    // C with C written before A give codes C=1 and A=2, so the result is [C, A].
    QStringList names(FNameCount);
    for (size_t handle = 0; handle < FHandleCodes.size(); ++handle)
        if (FHandleCodes[handle] > 0)
            names[FHandleCodes[handle] - 1] = FHandleNames[static_cast<qsizetype>(handle)];
    return names;
}

int TxmlCompressedWriter::CodeOf(int handle) {
    return FHandleCodes[static_cast<size_t>(handle)];
}

void TxmlCompressedWriter::WriteWord(quint16 value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    FBuffer.append(bytes, 2);
}

void TxmlCompressedWriter::WriteInteger(quint32 value) {
    WriteWord(static_cast<quint16>(value & 0xFFFF));
    WriteWord(static_cast<quint16>(value >> 16));
}

void TxmlCompressedWriter::WriteLength(quint32 length) {
    // 255 itself is escaped too, since that byte marks a long length: 255 is written as FF FF 00
    // 00 00.
    if (length >= kLongStringEscape) {
        FBuffer.append(static_cast<char>(kLongStringEscape));
        WriteInteger(length);
    } else {
        FBuffer.append(static_cast<char>(length));
    }
}

void TxmlCompressedWriter::WriteString(QStringView text) {
    // The length counts UTF-16 code units, and each unit is written low byte first.
    WriteLength(static_cast<quint32>(text.size()));
    const qsizetype start = FBuffer.size();
    FBuffer.resize(start + 2 * text.size());
    char* out = FBuffer.data() + start;
    for (const QChar c : text) {
        *out++ = static_cast<char>(c.unicode() & 0xFF);
        *out++ = static_cast<char>(c.unicode() >> 8);
    }
}

void TxmlCompressedWriter::WriteAsciiString(std::string_view text) {
    WriteLength(static_cast<quint32>(text.size()));
    const qsizetype start = FBuffer.size();
    // Each byte becomes a code unit with a zero high byte, which is what WriteString gives for the
    // same text as Latin-1.
    FBuffer.resize(start + 2 * static_cast<qsizetype>(text.size()));
    char* out = FBuffer.data() + start;
    for (const char c : text) {
        *out++ = c;
        *out++ = 0;
    }
}

void TxmlCompressedWriter::WriteStart(int handle, QStringView value) {
    int code = CodeOf(handle);
    if (code == 0) {
        // Keeping codes at or below 0x7FFF means a start code can never carry the closing bit.
        if (FNameCount >= kMaxNameCode)
            throw Exception(
                QStringLiteral("Too many different element names for a compressed XML file (at most %1)!")
                    .arg(kMaxNameCode));
        // Codes are given from 1 in the order names are first written, the same way the reader
        // numbers its table as it reads.
        code = ++FNameCount;
        FHandleCodes[static_cast<size_t>(handle)] = code;
        // Code 0 followed by the name, which the reader appends to its table.
        WriteWord(0);
        WriteString(FHandleNames[handle]);
    } else {
        WriteWord(static_cast<quint16>(code));
    }
    WriteString(value);
}

// The form writes an element that has children even when none of them is written (the rule
// looks at the children, not at what is written of them), so a held-back element is written as
// soon as any child is begun.
void TxmlCompressedWriter::WriteHeldBack() {
    if (!FHeldBack)
        return;
    TOpenElement& top = FOpen.back();
    // The held-back element is written with an empty value; from then on it is written, and
    // EndElement closes it normally.
    WriteStart(top.Handle, top.Value);
    top.Written = true;
    top.Value.clear();
    FHeldBack = false;
}

void TxmlCompressedWriter::BeginElement(int nameHandle, QStringView value) {
    WriteHeldBack();
    // An element with an empty value is held back. It is written only when a child is begun; if
    // none is, EndElement drops it and nothing of it appears in the output.
    if (value.isEmpty()) {
        FOpen.push_back({nameHandle, false, QString()});
        FHeldBack = true;
        return;
    }
    WriteStart(nameHandle, value);
    FOpen.push_back({nameHandle, true, QString()});
    FlushIfFull();
}

void TxmlCompressedWriter::EndElement() {
    if (FOpen.empty())
        throw Exception(QStringLiteral("Compressed XML writer: no element to end"));
    const TOpenElement top = FOpen.back();
    FOpen.pop_back();
    if (!top.Written) {
        // Nothing was written for this element, so it needs no closing code, and the hold-back
        // simply ends.
        FHeldBack = false;
        return;
    }
    WriteWord(static_cast<quint16>(CodeOf(top.Handle) | kClosingBit));
    FlushIfFull();
}

void TxmlCompressedWriter::LeafElement(int nameHandle, QStringView value) {
    WriteHeldBack();
    // An empty leaf writes nothing at all.
    if (value.isEmpty())
        return;
    WriteStart(nameHandle, value);
    WriteWord(static_cast<quint16>(CodeOf(nameHandle) | kClosingBit));
    FlushIfFull();
}

void TxmlCompressedWriter::LeafElementAscii(int nameHandle, std::string_view value) {
    WriteHeldBack();
    if (value.empty())
        return;
    // The first use of a name needs the code-0 form with the name as a string, which LeafElement
    // writes; only names that already have a code take the direct path.
    if (CodeOf(nameHandle) == 0) {
        LeafElement(nameHandle, QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())));
        return;
    }
    const int code = CodeOf(nameHandle);
    WriteWord(static_cast<quint16>(code));
    WriteAsciiString(value);
    WriteWord(static_cast<quint16>(code | kClosingBit));
    FlushIfFull();
}

void TxmlCompressedWriter::WriteNode(const TxmlNode& node) {
    WriteHeldBack();
    // Nodes with no name, or with neither a value nor children, are skipped. A node with children
    // is written even if every child is skipped.
    if (node.Name.isEmpty() || (node.GetValue().isEmpty() && node.Count() == 0))
        return;
    const int handle = NameHandle(node.Name);
    WriteStart(handle, node.GetValue());
    for (int i = 0; i < node.Count(); ++i)
        WriteNode(*node.GetItem(i));
    // Closes with the code that WriteStart gave, which exists once the start has been written.
    WriteWord(static_cast<quint16>(CodeOf(handle) | kClosingBit));
    FlushIfFull();
}

void TxmlCompressedWriter::WriteChildren(const TxmlNode& node) {
    for (int i = 0; i < node.Count(); ++i)
        WriteNode(*node.GetItem(i));
}

void TxmlCompressedWriter::FlushIfFull() {
    // Checked only after a complete element, so a block can grow past 1 MiB by the size of one
    // element.
    if (FBuffer.size() >= kBlockSize)
        Flush();
}

void TxmlCompressedWriter::Flush() {
    if (FBuffer.isEmpty())
        return;
    // A partial write raises, and the buffer keeps its contents.
    if (FDevice.write(FBuffer) != FBuffer.size())
        throw Exception(QStringLiteral("Stream write error"));
    FBuffer.resize(0);
}

void TxmlCompressedWriter::Finish() {
    // Raises, without flushing, if any BeginElement has no matching EndElement.
    if (!FOpen.empty())
        throw Exception(QStringLiteral("Compressed XML writer: elements left open"));
    Flush();
}
