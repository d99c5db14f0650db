// GoogleTest shows Qt strings and byte strings as text in failure messages. The support
// library puts this header in front of every test source, so every file of a suite prints
// a QString (and a QStringList, element by element) the same way.
#pragma once

#include <ostream>

#include <QByteArray>
#include <QString>

// The text in double quotes.
void PrintTo(const QString& text, std::ostream* out);
// The bytes in double quotes, printable ASCII as itself and every other byte as \xHH.
void PrintTo(const QByteArray& bytes, std::ostream* out);
