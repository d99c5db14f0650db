// The engine log: categorised lines, each stamped "hh:mm:ss", handed one by one to a sink
// that the application connects to the engine view of its log window. The engine does not
// know that window; without a sink the lines go nowhere.
#pragma once

#include <functional>

#include <QString>

#include "foundation/DateTime.h"

enum TEngineLogCategory {
    lcInformation = 0,
    lcError = 1,
    lcRequestBytes = 2,
    lcReplyBytes = 3,
    lcClientCommand = 4,
    lcClientReply = 5,
    lcDetail = 6,
};

// One finished line and its category.
using TEngineLogSink = std::function<void(const QString& Line, int Category)>;

class TEngineLog {
public:
    // Written before the first line of each calendar day.
    static constexpr const char* DaySeparator = "--------------";
    static constexpr const char* ErrorPrefix = "###ERRROR### ";

    TEngineLogSink Sink;
    // Detail lines (category 6 and detail calls) are written only with this set.
    bool ShowDetailedLog = false;
    // Request and reply bytes (categories 2 and 3) are written only with this set.
    bool LogRawCommands = false;
    // The clock the lines are stamped with (tests replace it).
    std::function<TDateTime()> Clock = [] { return Now(); };

    // Splits the text into lines and writes each; errors while logging are swallowed.
    void Log(const QString& Text, int Category = lcInformation);
    void LogError(const QString& Text) { Log(Text, lcError); }
    // Writes only with the detailed log on.
    void LogDetail(const QString& Text, int Category = lcDetail);

private:
    void WriteLine(const QString& Text, int Category);

    int FLastDay = 0;  // the day of the previous line, as a TDateTime day number
};
