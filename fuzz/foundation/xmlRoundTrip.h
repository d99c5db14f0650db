// Shared by the XML reader fuzz targets: loading arbitrary bytes, and the check that whatever a
// reader accepted, the writers put out in a form the readers give back as the tree the writer
// was meant to write.
#pragma once

#include <charconv>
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
inline bool IsWritten(const TxmlNode& node) {
    return !node.Name.isEmpty() && (!node.GetValue().isEmpty() || node.Count() > 0);
}

// The check is the fuzzer's, not the readers': its loops over every character are left out of the
// coverage that guides the fuzzer (which traces every comparison they make). They told it nothing
// about the readers and cost xml_text_fuzzer a few per cent of its time.
#define XMLFUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

// Below the surrogates every code unit is a character that UTF-8 carries unchanged.
XMLFUZZ_UNTRACED inline bool CarriedByUtf8(const QString& s) {
    const QChar* const end = s.constData() + s.size();
    for (const QChar* c = s.constData(); c != end; ++c)
        if (c->unicode() >= 0xD800)
            return false;
    return true;
}

// `s` as the form stores it: in the text form (asUtf8) a lone surrogate comes back as U+FFFD.
// Returns `s` itself, without a copy, when the form carries it unchanged.
inline QString Carried(const QString& s, bool asUtf8) {
    if (!asUtf8 || CarriedByUtf8(s))
        return s;
    // Kept as the reader keeps it: a leading U+FEFF is text, not a byte order mark.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(xmlforms::EncodeUtf8(s));
}

inline void AppendTreeText(QString& out, const TxmlNode& node, bool writtenOnly, bool asUtf8) {
    if (writtenOnly && !IsWritten(node))
        return;
    const auto append = [&out, asUtf8](const QString& s) {
        const QString text = Carried(s, asUtf8);
        // Written in place: a number string per name and value was most of this walk's allocations.
        char length[24];
        const auto end = std::to_chars(length, length + sizeof length, text.size()).ptr;
        out += QLatin1String(length, end - length);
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
        // The fuzzer's own buffer, not a copy: it is exactly as long as the input, so a read past
        // its end is caught, where a copy's terminating NUL would hide a read of one byte too many.
        document.LoadFromBytes(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
            compressed);
    } catch (const Exception&) {
    }
}

inline bool IsBlank(const TxmlNode& node) {
    return node.Name.isEmpty() && node.GetValue().isEmpty() && node.Count() == 0;
}

inline QString ReadBackTreeText(const TxmlDocument& document) {
    const TxmlNode& root = *document.Root();
    return IsBlank(root) ? QString() : TreeText(root);
}

// Whether `read` is `written` as the writers should write it: the same as comparing
// TreeText(written, true, asUtf8) with TreeText(read), whose length prefixes make equal texts
// equal trees, without building either text for every input.
XMLFUZZ_UNTRACED inline bool SameTree(const TxmlNode& written, const TxmlNode& read, bool asUtf8) {
    if (read.Name != Carried(written.Name, asUtf8) || read.GetValue() != Carried(written.GetValue(), asUtf8))
        return false;
    int next = 0;
    for (int i = 0; i < written.Count(); ++i) {
        const TxmlNode& child = *written.GetItem(i);
        if (!IsWritten(child))
            continue;
        if (next >= read.Count() || !SameTree(child, *read.GetItem(next), asUtf8))
            return false;
        ++next;
    }
    return next == read.Count();
}

// The read-back document holds the written tree: nothing when the root is not written.
inline bool ReadBackAsWritten(const TxmlDocument& document, const TxmlDocument& copy, bool asUtf8) {
    const TxmlNode& root = *document.Root();
    return IsWritten(root) ? SameTree(root, *copy.Root(), asUtf8) : IsBlank(*copy.Root());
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
    if (!ReadBackAsWritten(document, copy, !compressed)) {
        const QString expected = TreeText(*document.Root(), true, !compressed);
        const QString actual = ReadBackTreeText(copy);
        Fail(compressed ? "the compressed form read back differently:"
                        : "the text form read back differently:",
             expected + QStringLiteral("\n") + actual);
    }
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
