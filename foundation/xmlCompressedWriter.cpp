// Writes the compressed form: each element name once, then its code. The layout is in
// xmlCompressedForm.h.
#include <QHash>

#include "foundation/Exceptions.h"
#include "foundation/xmlCompressedForm.h"
#include "foundation/xmlDocument.h"
#include "foundation/xmlForms.h"

namespace xmlforms {

namespace {

// Builds the whole compressed form in memory in one pass over the tree, filling the caller's name
// table as names are first met. One instance serves one save.
class TCompressedWriter {
public:
    explicit TCompressedWriter(QStringList& names)
        : FNames(names) {
        // The table starts empty, so codes count from 1 in order of first use in this save and
        // match the positions the reader's Names() gives.
        FNames.clear();
    }

    QByteArray Write(const TxmlNode& root) {
        // The signature goes out as 32-bit integers, each as two little-endian words.
        for (const quint32 value : kCompressedSignature)
            WriteInteger(value);
        WriteElement(root);
        return FOut;
    }

private:
    void WriteElement(const TxmlNode& node) {
        // The compressed form always leaves out elements with neither value nor children.
        if (node.Name.isEmpty() || (node.GetValue().isEmpty() && node.Count() == 0))
            return;
        // Code 0 means the name has not been written yet in this save.
        int code = FCodes.value(node.Name, 0);
        if (code == 0) {
            // Raises before appending, so the table never grows past kMaxNameCode names.
            if (FNames.size() >= kMaxNameCode)
                throw Exception(
                    QStringLiteral("Too many different element names for a compressed XML file (at most %1)!")
                        .arg(kMaxNameCode));
            FNames.append(node.Name);
            code = static_cast<int>(FNames.size());
            FCodes.insert(node.Name, code);
            // The first use of a name is word 0 followed by the name. For example, the first
            // "Gain" becomes code 1 and is written as 0 then "Gain"; each later "Gain" is the word
            // 1.
            WriteWord(0);
            WriteString(node.Name);
        } else {
            WriteWord(static_cast<quint16>(code));
        }
        WriteString(node.GetValue());
        for (int i = 0; i < node.Count(); ++i)
            WriteElement(*node.GetItem(i));
        // The closing word is the element's code with kClosingBit set, whether or not this was the
        // name's first use.
        WriteWord(static_cast<quint16>(code | kClosingBit));
    }

    void WriteWord(quint16 value) {
        // Low byte first.
        FOut += static_cast<char>(value & 0xFF);
        FOut += static_cast<char>(value >> 8);
    }
    void WriteInteger(quint32 value) {
        WriteWord(static_cast<quint16>(value & 0xFFFF));
        WriteWord(static_cast<quint16>(value >> 16));
    }
    void WriteString(const QString& text) {
        const auto length = static_cast<quint32>(text.size());
        // A length at or above kLongStringEscape is the escape byte followed by the length as a
        // 32-bit integer. Characters are written as UTF-16 code units, so a surrogate pair counts
        // as 2 in the length.
        if (length >= kLongStringEscape) {
            FOut += static_cast<char>(kLongStringEscape);
            WriteInteger(length);
        } else {
            FOut += static_cast<char>(length);
        }
        for (const QChar c : text)
            WriteWord(c.unicode());
    }

    QStringList& FNames;
    // The table is case-sensitive, so every name comes back with the case it was written in.
    QHash<QString, int> FCodes;
    QByteArray FOut;
};

}  // namespace

QByteArray WriteCompressed(TxmlDocument& document) {
    // The writer clears the document's UniqueNodeNames and refills it with this save's names.
    return TCompressedWriter(document.UniqueNodeNames).Write(*document.Root());
}

}  // namespace xmlforms
