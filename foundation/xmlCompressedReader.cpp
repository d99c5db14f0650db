// Reads the compressed form (layout in xmlCompressedForm.h). Study files travel between
// machines, so every length and code is checked against what the data holds before it is
// used: a damaged file gives an error and keeps the elements read before the damage.
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/xmlCompressedForm.h"
#include "foundation/xmlDocument.h"
#include "foundation/xmlForms.h"

namespace xmlforms {

namespace {

const QString& IntegerEofMessage() {
    static const QString message = QStringLiteral("Unable to execute \"StreamReadInteger\", stream EOF!");
    return message;
}

const QString& StringEofMessage() {
    static const QString message = QStringLiteral("Unable to execute \"StreamReadString\", stream EOF!");
    return message;
}

// Little-endian reads over a byte range that never pass its end.
class TByteReader {
public:
    explicit TByteReader(QByteArrayView data)
        : FData(data) {}

    qsizetype Position() const { return FPosition; }
    void Seek(qsizetype position) { FPosition = position; }
    qsizetype Remaining() const { return FData.size() - FPosition; }
    bool AtEnd() const { return Remaining() == 0; }

    quint8 ReadByte(const QString& eofMessage) {
        Require(1, eofMessage);
        return static_cast<quint8>(FData[FPosition++]);
    }
    quint16 ReadWord(const QString& eofMessage) {
        Require(2, eofMessage);
        const auto value = static_cast<quint16>(static_cast<quint8>(FData[FPosition]) |
                                                static_cast<quint8>(FData[FPosition + 1]) << 8);
        FPosition += 2;
        return value;
    }
    quint32 ReadInteger(const QString& eofMessage) {
        const quint32 low = ReadWord(eofMessage);
        const quint32 high = ReadWord(eofMessage);
        return low | high << 16;
    }
    QByteArrayView ReadBytes(qint64 count, const QString& eofMessage) {
        Require(count, eofMessage);
        const QByteArrayView bytes = FData.sliced(FPosition, static_cast<qsizetype>(count));
        FPosition += static_cast<qsizetype>(count);
        return bytes;
    }

private:
    void Require(qint64 count, const QString& eofMessage) const {
        if (count > Remaining())
            throw Exception(eofMessage);
    }

    QByteArrayView FData;
    qsizetype FPosition = 0;
};

class TCompressedReader {
public:
    TCompressedReader(TxmlDocument& document, QByteArrayView data)
        : FDocument(document)
        , FNames(document.UniqueNodeNames)
        , FReader(data) {}

    qsizetype Read() {
        CheckSignature();
        const qsizetype rootStart = FReader.Position();
        FNames.clear();
        FDocument.ANSIRead = true;
        // A document without a named root is saved as the signature alone.
        if (FReader.AtEnd())
            return FReader.Position();

        // Strings are 16-bit in current files and UTF-8 in older ones; the root's name read as
        // bytes shows which: a 16-bit name has NUL high bytes. (A root name of one character
        // cannot be told apart this way; the system's document names are long.)
        TxmlNode* root = FDocument.Root();
        if (!ReadRootStart(*root)) {
            FDocument.ANSIRead = false;
            FNames.clear();
            FReader.Seek(rootStart);
            ReadRootStart(*root);
        }
        ReadChildren(*root);
        return FReader.Position();
    }

private:
    void CheckSignature() {
        const QString notCompressed = QStringLiteral("Not a compressed XML file!");
        if (FReader.Remaining() < 16)
            throw Exception(notCompressed);
        if (FReader.ReadInteger(notCompressed) == kOlderCompressedSignature)
            return;
        FReader.Seek(0);
        for (const quint32 expected : kCompressedSignature)
            if (FReader.ReadInteger(notCompressed) != expected)
                throw Exception(notCompressed);
    }

    QByteArrayView ReadStringBytes() {
        qint64 length = FReader.ReadByte(StringEofMessage());
        if (length == kLongStringEscape)
            length = FReader.ReadInteger(StringEofMessage());
        return FReader.ReadBytes(Wide() ? 2 * length : length, StringEofMessage());
    }

    QString Decode(QByteArrayView bytes) const {
        std::optional<QString> text = DecodeText(bytes, Wide());
        if (!text)
            throw Exception(QStringLiteral("Invalid %1 text in compressed XML file before byte %2!")
                                .arg(Wide() ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"))
                                .arg(FReader.Position()));
        return *std::move(text);
    }

    QString ReadString() { return Decode(ReadStringBytes()); }

    QString NameOfCode(int code) const {
        if (code < 1 || code > FNames.size())
            throw Exception(QStringLiteral("Unknown element name code %1 in compressed XML file at byte %2!")
                                .arg(code)
                                .arg(FReader.Position() - 2));
        return FNames[code - 1];
    }

    // Reads the root's name code, name and value. Returns false, having read nothing into the
    // tree, when the name read as 8-bit text shows that the strings are 16-bit.
    bool ReadRootStart(TxmlNode& root) {
        const quint16 code = FReader.ReadWord(IntegerEofMessage());
        if (code == 0 && !Wide()) {
            const QByteArrayView name = ReadStringBytes();
            if (name.contains('\0'))
                return false;
            FNames.append(Decode(name));
            root.Name = FNames.last();
        } else {
            root.Name = ReadName(code);
        }
        root.SetValue(ReadString());
        return true;
    }

    // The name of a starting element: a new one for code 0, else the table's entry.
    QString ReadName(quint16 code) {
        if (code & kClosingBit)
            throw Exception(QStringLiteral("Expected an element but found closing code %1 at byte %2!")
                                .arg(code)
                                .arg(FReader.Position() - 2));
        if (code != 0)
            return NameOfCode(code);
        FNames.append(ReadString());
        return FNames.last();
    }

    // Iterative, with an explicit stack of open elements, so nesting costs no call depth.
    void ReadChildren(TxmlNode& root) {
        std::vector<TxmlNode*> open{&root};
        while (!open.empty() && !FReader.AtEnd()) {
            const quint16 code = FReader.ReadWord(IntegerEofMessage());
            TxmlNode* current = open.back();
            if (code & kClosingBit) {
                const QString closing = QLatin1Char('/') + NameOfCode(code & ~kClosingBit);
                const QString expected = QLatin1Char('/') + current->Name;
                if (closing.compare(expected, Qt::CaseInsensitive) != 0)
                    throw Exception(
                        QStringLiteral("Expected %1 but found %2!").arg(expected.toLower(), closing));
                open.pop_back();
                continue;
            }
            if (open.size() >= static_cast<size_t>(kMaxDepth))
                throw Exception(NestingTooDeepMessage());
            TxmlNode* child = current->CreateSubNode(ReadName(code));
            child->SetValue(ReadString());
            open.push_back(child);
        }
    }

    bool Wide() const { return !FDocument.ANSIRead; }

    TxmlDocument& FDocument;
    QStringList& FNames;
    TByteReader FReader;
};

}  // namespace

qsizetype ReadCompressed(TxmlDocument& document, QByteArrayView data) {
    return TCompressedReader(document, data).Read();
}

}  // namespace xmlforms
