// Splitting a text into its words at blanks (space, tab, CR, LF), for the command texts that the
// engine parses and the binary protocol encodes.
#pragma once

#include <QStringView>

#include "foundation/StringUtils.h"

// The first non-blank at or after `at` (the text's size if none).
inline qsizetype SkipBlanks(QStringView text, qsizetype at) {
    while (at < text.size() && IsBlank(text[at].unicode()))
        ++at;
    return at;
}

// The first blank at or after `at` (the text's size if none): the end of the word at `at`.
inline qsizetype SkipWord(QStringView text, qsizetype at) {
    while (at < text.size() && !IsBlank(text[at].unicode()))
        ++at;
    return at;
}

// Calls `word` with each run of characters between blanks, in order (no empty words). A
// template, so that a caller on a per-point path makes no list it does not keep.
template <typename Word>
void ForEachWord(QStringView text, Word&& word) {
    for (qsizetype at = SkipBlanks(text, 0); at < text.size();) {
        const qsizetype end = SkipWord(text, at);
        word(text.sliced(at, end - at));
        at = SkipBlanks(text, end);
    }
}
