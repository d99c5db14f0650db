// The instrument's set and read caches: name=value pairs whose names compare without regard to
// case, as the engine's parameter names do ("SET amp_gain" and "SET AMP_GAIN" set the same
// thing), and the ageing of the reads that change on their own (temperatures, filament monitor).
#pragma once

#include <QHash>
#include <QString>

#include "client/vexoClientCommand.h"
#include "foundation/DateTime.h"

class TInstrument;
class TCustomVEXOConnector;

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

// What the instrument remembers of the values it set and read, so that a command whose answer
// is known goes nowhere: the set cache (SET parameter = value last set), the read cache (READ
// parameter = reply) and the times of the reads that age.
class TInstrumentCaches {
public:
    explicit TInstrumentCaches(TInstrument& Hub)
        : FHub(Hub) {}
    TInstrumentCaches(const TInstrumentCaches&) = delete;
    TInstrumentCaches& operator=(const TInstrumentCaches&) = delete;

    TNameValueList& SetCache() { return FSetCache; }
    const TNameValueList& SetCache() const { return FSetCache; }
    TNameValueList& GetCache() { return FGetCache; }
    const TNameValueList& GetCache() const { return FGetCache; }
    void Clear();

    TDateTime LastFilMonitorRead() const { return FLastFilMonitorRead; }
    TDateTime LastReadTemp() const { return FLastReadTemp; }
    TDateTime LastReadRFTemp() const { return FLastReadRFTemp; }
    // A read of an ageing kind (temperature, RF temperature, filament monitor) succeeded then.
    void NoteRead(TCommandKind Kind, TDateTime When);

    // Before a command goes out: answers it from the caches when they hold its answer, drops
    // what it will change and what has aged. The seizer's sub-commands are answered with it.
    void CheckCache(TVEXOCommand* Command, TCustomVEXOConnector* Seizer);
    // After a command completed: a success fills the caches, a failure empties them.
    void Store(const TVEXOCommand* Command);

private:
    TInstrument& FHub;
    TNameValueList FSetCache;
    TNameValueList FGetCache;
    TDateTime FLastFilMonitorRead = 0;
    TDateTime FLastReadTemp = 0;
    TDateTime FLastReadRFTemp = 0;
};
