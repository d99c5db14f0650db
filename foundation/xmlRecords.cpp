// Records stored as one child element per field, described by a layout text of type letters.
// The layout is checked in full (letters, then the size against the record's) before the
// record's memory is touched, so a layout that disagrees with the struct is an error instead of
// a read or write beyond it.
#include <cstring>
#include <vector>

#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberFormats.h"
#include "foundation/kzTypes.h"
#include "foundation/xmlDocument.h"

namespace {

struct TFieldKind {
    char letter;
    int size;  // 0: given after the letter in decimal
    int alignment;
};

// The letters a layout may hold and the C++ type each stands for (see xmlDocument.h).
constexpr TFieldKind kFieldKinds[] = {
    {'B', 1, 1},
    {'C', 1, 1},
    {'L', sizeof(bool), alignof(bool)},
    {'W', 2, alignof(quint16)},
    {'I', 4, alignof(qint32)},
    {'D', 8, alignof(double)},
    {'S', sizeof(QString), alignof(QString)},
    {'T', 0, 1},
};

struct TField {
    char letter;
    int offset;
    int size;
    QString name;
};

bool IsSeparator(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n') || c == QLatin1Char(',') || c == QLatin1Char(';');
}

int AlignUp(int offset, int alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// Splits the layout into fields with their offsets; raises for an unknown letter and for a
// total size that differs from recordSize (when that is given).
std::vector<TField> ParseLayout(const QString& fields, int recordSize, bool isPacked,
                                const QString& operation) {
    std::vector<TField> layout;
    int offset = 0;
    int recordAlignment = 1;
    qsizetype i = 0;
    while (i < fields.size()) {
        if (IsSeparator(fields[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < fields.size() && !IsSeparator(fields[i]))
            ++i;
        const QString entry = fields.mid(start, i - start);
        const char letter = entry[0].toUpper().toLatin1();
        qsizetype nameStart = 1;
        int declaredSize = 0;
        if (letter == 'T') {
            while (nameStart < entry.size() && entry[nameStart].isDigit() && declaredSize < 0x10000)
                declaredSize = declaredSize * 10 + entry[nameStart++].digitValue();
        }
        QString name = entry.mid(nameStart);
        if (name.isEmpty())
            name = QStringLiteral("Field_%1").arg(layout.size() + 1);

        const TFieldKind* kind = nullptr;
        for (const TFieldKind& k : kFieldKinds)
            if (k.letter == letter)
                kind = &k;
        // A short string needs at least its length byte.
        if (kind == nullptr || (kind->size == 0 && declaredSize < 1))
            throw Exception(QStringLiteral("Unrecognized %1 format: ").arg(operation) + name);

        const int size = kind->size != 0 ? kind->size : declaredSize;
        if (!isPacked) {
            offset = AlignUp(offset, kind->alignment);
            recordAlignment = std::max(recordAlignment, kind->alignment);
        }
        layout.push_back({letter, offset, size, name});
        offset += size;
    }
    // A C++ struct ends with padding up to its strictest member alignment.
    if (!isPacked)
        offset = AlignUp(offset, recordAlignment);
    if (recordSize > 0 && offset != recordSize)
        throw Exception(QStringLiteral("TxmlNode.%1 error: offset %2 <> record size %3")
                            .arg(operation)
                            .arg(offset)
                            .arg(recordSize));
    return layout;
}

template <typename T>
T Get(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
void Put(unsigned char* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

void CheckStringSlot(const void* p, const QString& operation, const QString& name) {
    if (reinterpret_cast<quintptr>(p) % alignof(QString) != 0)
        throw Exception(
            QStringLiteral("TxmlNode.%1 error: string field %2 is not aligned").arg(operation, name));
}

// The field's text, and whether it holds the default (zero, false or empty).
QString FieldText(const unsigned char* p, const TField& field, bool& isDefault) {
    switch (field.letter) {
    case 'B': {
        const quint8 value = *p;
        isDefault = value == 0;
        return Format(QStringLiteral("%3.0d"), {int(value)});
    }
    case 'C': {
        const auto value = static_cast<char>(*p);
        isDefault = value == 0;
        return QString(QLatin1Char(value));
    }
    case 'D': {
        const auto value = Get<double>(p);
        isDefault = value == 0;
        return TransportFloatToStr(value);
    }
    case 'I': {
        const auto value = Get<qint32>(p);
        isDefault = value == 0;
        return QString::number(value);
    }
    case 'W': {
        const auto value = Get<quint16>(p);
        isDefault = value == 0;
        return QString::number(value);
    }
    case 'L': {
        const bool value = *p != 0;  // any non-zero byte, without loading it as a bool
        isDefault = !value;
        return BoolToText(value);
    }
    case 'S': {
        const QString& value = *reinterpret_cast<const QString*>(p);
        isDefault = value.isEmpty();
        return value;
    }
    default: {  // 'T': length byte, then the characters
        const int length = std::min<int>(*p, field.size - 1);
        isDefault = length == 0;
        return QString::fromLatin1(reinterpret_cast<const char*>(p + 1), length);
    }
    }
}

void ClearField(unsigned char* p, const TField& field) {
    switch (field.letter) {
    case 'S':
        reinterpret_cast<QString*>(p)->clear();
        break;
    case 'L':
        Put(p, false);
        break;
    default:
        std::memset(p, 0, static_cast<size_t>(field.size));
    }
}

void RestoreField(unsigned char* p, const TField& field, const TxmlNode& node) {
    switch (field.letter) {
    case 'B':
        *p = static_cast<quint8>(node.GetIntValue());
        break;
    case 'I':
        Put(p, static_cast<qint32>(node.GetIntValue()));
        break;
    case 'W':
        Put(p, static_cast<quint16>(node.GetIntValue()));
        break;
    case 'D':
        Put(p, node.GetDoubleValue());
        break;
    case 'L':
        Put(p, TextToBool(node.GetValue()));
        break;
    case 'S':
        *reinterpret_cast<QString*>(p) = node.GetValue();
        break;
    default:
        break;
    }
}

}  // namespace

void TxmlNode::StoreRecord(const void* record, const QString& fields, int recordSize, bool ignoreDefaults,
                           bool isPacked) {
    const QString operation = QStringLiteral("StoreRecord");
    const auto* base = static_cast<const unsigned char*>(record);
    for (const TField& field : ParseLayout(fields, recordSize, isPacked, operation)) {
        const unsigned char* p = base + field.offset;
        if (field.letter == 'S')
            CheckStringSlot(p, operation, field.name);
        bool isDefault = false;
        const QString text = FieldText(p, field, isDefault);
        if (!(ignoreDefaults && isDefault))
            Write(field.name, text);
    }
}

void TxmlNode::RestoreRecord(void* record, const QString& fields, int recordSize, bool clearMissing,
                             bool isPacked) {
    const QString operation = QStringLiteral("RestoreRecord");
    auto* base = static_cast<unsigned char*>(record);
    for (const TField& field : ParseLayout(fields, recordSize, isPacked, operation)) {
        // Characters and short strings are written for reading by people, not read back.
        if (field.letter == 'C' || field.letter == 'T')
            continue;
        unsigned char* p = base + field.offset;
        if (field.letter == 'S')
            CheckStringSlot(p, operation, field.name);
        if (const TxmlNode* node = NodeByName(field.name))
            RestoreField(p, field, *node);
        else if (clearMissing)
            ClearField(p, field);
    }
}
