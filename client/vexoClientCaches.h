// The instrument's set and read caches: name=value pairs whose names compare without regard to
// case, as the engine's parameter names do ("SET amp_gain" and "SET AMP_GAIN" set the same
// thing).
#pragma once

#include <QHash>
#include <QString>

class TNameValueList {
public:
    // Whether the name is held, also with an empty value.
    bool Contains(const QString& Name) const { return FValues.contains(Name.toUpper()); }
    // The value, or an empty text when the name is not held.
    QString Value(const QString& Name) const { return FValues.value(Name.toUpper()); }
    void SetValue(const QString& Name, const QString& Value) { FValues.insert(Name.toUpper(), Value); }
    void Remove(const QString& Name) { FValues.remove(Name.toUpper()); }
    void Clear() { FValues.clear(); }
    int Count() const { return static_cast<int>(FValues.size()); }

private:
    QHash<QString, QString> FValues;
};
