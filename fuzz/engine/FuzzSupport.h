// What the engine's fuzz targets share: the Qt application their events need, and the check
// that every text the engine hands its client is framed as the client protocol says.
#pragma once

#include <cstdlib>

#include <QCoreApplication>
#include <QString>

namespace enginefuzz {

inline void EnsureApplication() {
    // The engine stamps its commands and replies with the local time. With TZ unset the C
    // library looks the zone file up again on every such stamp; named, only once. The zone is
    // the same one.
    static const bool zoneNamed = [] {
        if (qEnvironmentVariableIsEmpty("TZ")) {
            qputenv("TZ", ":/etc/localtime");
        }
        return true;
    }();
    (void)zoneNamed;
    static int argc = 1;
    static char name[] = "engine_fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// STX ... ETX around every reply and progress text.
inline void CheckFramed(const QString& Response) {
    if (Response.size() < 2 || Response.front() != QChar(0x02) || Response.back() != QChar(0x03)) {
        std::abort();
    }
}

// Runs the event loop until the condition holds, for a bounded number of turns.
template <typename Condition>
bool RunUntil(Condition condition, int turns = 200) {
    for (int i = 0; i < turns && !condition(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return condition();
}

}  // namespace enginefuzz
