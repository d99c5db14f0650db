// The trim the alignment and settings texts are read with: everything up to and including the
// blank goes at both ends, control characters too, but no other character (a no-break space
// stays, unlike QString::trimmed).
#pragma once

#include <QString>

namespace clienttext {

QString Trim(const QString& text);

}  // namespace clienttext
