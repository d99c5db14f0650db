/*
 * Holds the one settings record; Settings() builds it on its first call from a default record with
 * the environment applied, and reads the environment only then.
 */
#include "foundation/Settings.h"

#include <QString>
#include <QtGlobal>

void ApplySettingsEnvironment(TSettings& Target) {
    const QString value = qEnvironmentVariable("SORELL_LOG_VEXO").trimmed().toLower();
    Target.LogVexo = value == u"1" || value == u"true" || value == u"yes" || value == u"on";
}

TSettings& Settings() {
    static TSettings settings = [] {
        TSettings initial;
        ApplySettingsEnvironment(initial);
        return initial;
    }();
    return settings;
}
