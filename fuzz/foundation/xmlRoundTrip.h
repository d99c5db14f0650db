// Shared by the XML reader fuzz targets: loading arbitrary bytes, and the check that whatever a
// reader accepted, the writers put out in a form the readers give back as the tree the writer
// was meant to write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QStringDecoder>

#include "foundation/Exceptions.h"
#include "foundation/xmlDocument.h"
#include "foundation/xmlForms.h"

namespace xmlfuzz {

[[noreturn]] inline void Fail(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

// The tree as text; names and values are prefixed by their lengths so no two trees look alike.
// writtenOnly: the tree as the writers should write it, where an element needs a name and a
// value or children, and its children are those that are written themselves; nothing when the
// node itself is not written.
// asUtf8: the text as UTF-8 can carry it, which is how the text form stores it (a lone surrogate,
// which the readers keep, has no UTF-8 form and is stored as U+FFFD).
// Appends to one string: a tree nested a thousand deep, built from a few kilobytes of input,
// would otherwise copy every subtree's text once per level above it.
inline void AppendTreeText(QString& out, const TxmlNode& node, bool writtenOnly, bool asUtf8) {
    if (writtenOnly && (node.Name.isEmpty() || (node.GetValue().isEmpty() && node.Count() == 0)))
        return;
    const auto append = [&out, asUtf8](const QString& s) {
        // Below the surrogates every code unit is a character that UTF-8 carries unchanged.
        const bool plain =
            !asUtf8 || std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0xD800; });
        QString carried;
        if (!plain) {
            // Kept as the reader keeps it: a leading U+FEFF is text, not a byte order mark.
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            carried = decoder.decode(xmlforms::EncodeUtf8(s));
        }
        const QString& text = plain ? s : carried;
        out += QString::number(text.size());
        out += QLatin1Char(':');
        out += text;
    };
    append(node.Name);
    out += QLatin1Char('=');
    append(node.GetValue());
    out += QLatin1Char('[');
    for (int i = 0; i < node.Count(); ++i)
        AppendTreeText(out, *node.GetItem(i), writtenOnly, asUtf8);
    out += QLatin1Char(']');
}

inline QString TreeText(const TxmlNode& node, bool writtenOnly = false, bool asUtf8 = false) {
    QString out;
    AppendTreeText(out, node, writtenOnly, asUtf8);
    return out;
}

// Reads the bytes into the document; a reading error is an expected outcome, and the part read
// so far must still be sound.
inline void LoadAnyBytes(TxmlDocument& document, const uint8_t* data, size_t size, bool compressed) {
    try {
        document.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                               compressed);
    } catch (const Exception&) {
    }
}

inline QString ReadBackTreeText(const TxmlDocument& document) {
    const TxmlNode& root = *document.Root();
    return root.Name.isEmpty() && root.GetValue().isEmpty() && root.Count() == 0 ? QString() : TreeText(root);
}

inline void CheckRoundTrip(TxmlDocument& document, bool compressed) {
    QByteArray saved;
    TxmlDocument copy;
    try {
        saved = document.SaveToBytes(compressed);
        copy.LoadFromBytes(saved, compressed);
    } catch (const Exception& e) {
        Fail(compressed ? "the compressed form did not read back:" : "the text form did not read back:",
             e.Message());
    }
    const QString expected = TreeText(*document.Root(), true, !compressed);
    const QString actual = ReadBackTreeText(copy);
    if (actual != expected)
        Fail(compressed ? "the compressed form read back differently:"
                        : "the text form read back differently:",
             expected + QStringLiteral("\n") + actual);
}

// The compressed reader tells 16-bit strings from older 8-bit ones by a NUL among the root
// name's first bytes; a name without one (a single character, or no Latin-1 character at its
// start) cannot be told apart, so only names that can are checked.
inline bool RootNameIsRecognisable(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i / 2].unicode();
        if (((i % 2 == 0) ? (unit & 0xFF) : (unit >> 8)) == 0)
            return true;
    }
    return name.isEmpty();
}

inline void CheckCompressedRoundTrip(TxmlDocument& document) {
    if (RootNameIsRecognisable(document.Root()->Name))
        CheckRoundTrip(document, true);
}

// Only for trees the text reader made: its names hold no blanks or '>', do not start with '<'
// or '/', carry a trailing '/' only when blank, and its values are trimmed, as the text form needs.
inline void CheckTextRoundTrip(TxmlDocument& document) {
    CheckRoundTrip(document, false);
}

}  // namespace xmlfuzz
