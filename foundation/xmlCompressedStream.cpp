// The compressed form one element at a time. The reader keeps only the stack of open elements
// and the name table; the writer keeps the name table and one output block. Layout and
// signatures are those of xmlCompressedForm.h; messages are those of the document reader.
#include "foundation/xmlCompressedStream.h"

#include <QHash>
#include <QIODevice>

#include "foundation/Exceptions.h"
#include "foundation/xmlCompressedForm.h"
#include "foundation/xmlDocument.h"
#include "foundation/xmlForms.h"

using namespace xmlforms;

namespace {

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

// Output is handed to the device in blocks of this size.
constexpr qsizetype kBlockSize = 1 << 20;

}  // namespace

// ---- Reader ----

TxmlCompressedReader::TxmlCompressedReader(QByteArrayView data)
    : FData(data) {
    if (!FData.isEmpty())
        CheckSignature();
}

void TxmlCompressedReader::CheckSignature() {
    if (FData.size() < 16)
        throw Exception(NotCompressedMessage());
    const auto wordAt = [this](qsizetype at) {
        return static_cast<quint32>(static_cast<quint8>(FData[at])) |
               static_cast<quint32>(static_cast<quint8>(FData[at + 1])) << 8 |
               static_cast<quint32>(static_cast<quint8>(FData[at + 2])) << 16 |
               static_cast<quint32>(static_cast<quint8>(FData[at + 3])) << 24;
    };
    if (wordAt(0) == kOlderCompressedSignature) {
        FPosition = 4;
        return;
    }
    for (size_t i = 0; i < kCompressedSignature.size(); ++i)
        if (wordAt(static_cast<qsizetype>(4 * i)) != kCompressedSignature[i])
            throw Exception(NotCompressedMessage());
    FPosition = 16;
}

quint16 TxmlCompressedReader::ReadWord() {
    if (FData.size() - FPosition < 2)
        throw Exception(IntegerEofMessage());
    const auto value = static_cast<quint16>(static_cast<quint8>(FData[FPosition]) |
                                            static_cast<quint8>(FData[FPosition + 1]) << 8);
    FPosition += 2;
    return value;
}

void TxmlCompressedReader::RaiseStringEof() const {
    throw Exception(StringEofMessage());
}

QByteArrayView TxmlCompressedReader::ReadStringBytes() {
    const qsizetype remaining = FData.size() - FPosition;
    if (remaining < 1)
        RaiseStringEof();
    qint64 length = static_cast<quint8>(FData[FPosition]);
    qsizetype at = FPosition + 1;
    if (length == kLongStringEscape) {
        if (remaining < 5)
            RaiseStringEof();
        length = static_cast<qint64>(static_cast<quint32>(static_cast<quint8>(FData[at])) |
                                     static_cast<quint32>(static_cast<quint8>(FData[at + 1])) << 8 |
                                     static_cast<quint32>(static_cast<quint8>(FData[at + 2])) << 16 |
                                     static_cast<quint32>(static_cast<quint8>(FData[at + 3])) << 24);
        at += 4;
    }
    const qint64 bytes = FWide ? 2 * length : length;
    if (bytes > FData.size() - at)
        RaiseStringEof();
    FPosition = at + static_cast<qsizetype>(bytes);
    return FData.sliced(at, static_cast<qsizetype>(bytes));
}

QString TxmlCompressedReader::Decode(QByteArrayView bytes) const {
    std::optional<QString> text = DecodeText(bytes, FWide);
    if (!text)
        throw Exception(QStringLiteral("Invalid %1 text in compressed XML file before byte %2!")
                            .arg(FWide ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"))
                            .arg(FPosition));
    return *std::move(text);
}

QString TxmlCompressedReader::Value() const {
    return Decode(FValue);
}

const QString& TxmlCompressedReader::NameOfCode(int code) const {
    if (code < 1 || code > FNames.size())
        throw Exception(QStringLiteral("Unknown element name code %1 in compressed XML file at byte %2!")
                            .arg(code)
                            .arg(FPosition - 2));
    return FNames[code - 1];
}

void TxmlCompressedReader::StartElement(quint16 code) {
    if (code & kClosingBit)
        throw Exception(QStringLiteral("Expected an element but found closing code %1 at byte %2!")
                            .arg(code)
                            .arg(FPosition - 2));
    if (code == 0) {
        FNames.append(Decode(ReadStringBytes()));
        FCode = static_cast<int>(FNames.size());
    } else {
        NameOfCode(code);
        FCode = code;
    }
    FValue = ReadStringBytes();
    FOpen.push_back(FCode);
}

void TxmlCompressedReader::ReadRoot() {
    // Strings are 16-bit in current files and UTF-8 in older ones; the root's name read as bytes
    // shows which, as a 16-bit name has NUL high bytes.
    FRootStart = FPosition;
    FWide = false;
    const quint16 code = ReadWord();
    if (code == 0) {
        const QByteArrayView name = ReadStringBytes();
        if (name.contains('\0')) {
            FWide = true;
            FPosition = FRootStart;
            StartElement(ReadWord());
            return;
        }
        FNames.append(Decode(name));
        FCode = 1;
        FValue = ReadStringBytes();
        FOpen.push_back(FCode);
        return;
    }
    StartElement(code);
}

TxmlCompressedReader::TToken TxmlCompressedReader::Next() {
    if (!FRootRead) {
        FRootRead = true;
        // A document without a named root is saved as the signature alone.
        if (FPosition >= FData.size())
            return ctEndOfData;
        ReadRoot();
        return ctStart;
    }
    if (FOpen.empty() || FPosition >= FData.size())
        return ctEndOfData;
    const quint16 code = ReadWord();
    if (code & kClosingBit) {
        const int closing = code & ~kClosingBit;
        const int open = FOpen.back();
        if (closing != open) {
            const QString found = QLatin1Char('/') + NameOfCode(closing);
            const QString expected = QLatin1Char('/') + FNames[open - 1];
            if (found.compare(expected, Qt::CaseInsensitive) != 0)
                throw Exception(QStringLiteral("Expected %1 but found %2!").arg(expected.toLower(), found));
        }
        FOpen.pop_back();
        return ctEnd;
    }
    if (FOpen.size() >= static_cast<size_t>(kMaxDepth))
        throw Exception(NestingTooDeepMessage());
    StartElement(code);
    return ctStart;
}

void TxmlCompressedReader::SkipElement() {
    const size_t outer = FOpen.size() - 1;
    while (FOpen.size() > outer) {
        if (Next() == ctEndOfData)
            return;
    }
}

void TxmlCompressedReader::ReadChildren(TxmlNode& node) {
    const size_t outer = FOpen.size() - 1;
    std::vector<TxmlNode*> parents{&node};
    for (;;) {
        const TToken token = Next();
        if (token == ctEndOfData)
            return;
        if (token == ctEnd) {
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
    FBuffer.reserve(kBlockSize + 4096);
    for (const quint32 value : kCompressedSignature)
        WriteInteger(value);
}

TxmlCompressedWriter::~TxmlCompressedWriter() = default;

int TxmlCompressedWriter::NameHandle(const QString& name) {
    // The table is case-sensitive, as the document writer's: every name keeps its case.
    const qsizetype found = FHandleNames.indexOf(name);
    if (found >= 0)
        return static_cast<int>(found);
    FHandleNames.append(name);
    FHandleCodes.push_back(0);
    return static_cast<int>(FHandleNames.size() - 1);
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
    if (length >= kLongStringEscape) {
        FBuffer.append(static_cast<char>(kLongStringEscape));
        WriteInteger(length);
    } else {
        FBuffer.append(static_cast<char>(length));
    }
}

void TxmlCompressedWriter::WriteString(QStringView text) {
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
        if (FNameCount >= kMaxNameCode)
            throw Exception(
                QStringLiteral("Too many different element names for a compressed XML file (at most %1)!")
                    .arg(kMaxNameCode));
        code = ++FNameCount;
        FHandleCodes[static_cast<size_t>(handle)] = code;
        WriteWord(0);
        WriteString(FHandleNames[handle]);
    } else {
        WriteWord(static_cast<quint16>(code));
    }
    WriteString(value);
}

// The document writer writes an element that has children even when none of them is written,
// so a held-back element is written as soon as any child is begun.
void TxmlCompressedWriter::WriteHeldBack() {
    if (!FHeldBack)
        return;
    TOpenElement& top = FOpen.back();
    WriteStart(top.Handle, top.Value);
    top.Written = true;
    top.Value.clear();
    FHeldBack = false;
}

void TxmlCompressedWriter::BeginElement(int nameHandle, QStringView value) {
    WriteHeldBack();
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
        FHeldBack = false;
        return;
    }
    WriteWord(static_cast<quint16>(CodeOf(top.Handle) | kClosingBit));
    FlushIfFull();
}

void TxmlCompressedWriter::LeafElement(int nameHandle, QStringView value) {
    WriteHeldBack();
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
    if (node.Name.isEmpty() || (node.GetValue().isEmpty() && node.Count() == 0))
        return;
    const int handle = NameHandle(node.Name);
    WriteStart(handle, node.GetValue());
    for (int i = 0; i < node.Count(); ++i)
        WriteNode(*node.GetItem(i));
    WriteWord(static_cast<quint16>(CodeOf(handle) | kClosingBit));
    FlushIfFull();
}

void TxmlCompressedWriter::WriteChildren(const TxmlNode& node) {
    for (int i = 0; i < node.Count(); ++i)
        WriteNode(*node.GetItem(i));
}

void TxmlCompressedWriter::FlushIfFull() {
    if (FBuffer.size() >= kBlockSize)
        Flush();
}

void TxmlCompressedWriter::Flush() {
    if (FBuffer.isEmpty())
        return;
    if (FDevice.write(FBuffer) != FBuffer.size())
        throw Exception(QStringLiteral("Stream write error"));
    FBuffer.resize(0);
}

void TxmlCompressedWriter::Finish() {
    if (!FOpen.empty())
        throw Exception(QStringLiteral("Compressed XML writer: elements left open"));
    Flush();
}
