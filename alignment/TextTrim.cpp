/*
 * Strips every character with a code up to the blank from both ends; an all-blank text comes back
 * empty.
 */
#include "alignment/TextTrim.h"

namespace clienttext {

QString Trim(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

}  // namespace clienttext
