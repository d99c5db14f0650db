// Splitting a text into its words at blanks (space, tab, CR, LF), for the command texts that the
// engine parses and the binary protocol encodes.
#pragma once

#include <QStringView>

#include "foundation/StringUtils.h"

// Calls `word` with each run of characters between blanks, in order (no empty words). A
// template, so that a caller on a per-point path makes no list it does not keep.
template <typename Word>
void ForEachWord(QStringView text, Word&& word) {
    const qsizetype n = text.size();
    qsizetype at = 0;
    for (;;) {
        while (at < n && IsBlank(text[at].unicode()))
            ++at;
        if (at == n)
            return;
        const qsizetype start = at;
        while (at < n && !IsBlank(text[at].unicode()))
            ++at;
        word(text.sliced(start, at - start));
    }
}
