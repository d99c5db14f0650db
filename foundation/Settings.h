// The process-wide settings record. Of the fields the system's record carries, this program
// uses one: LogVexo switches the client's daily command log on. Nothing in the program sets
// it; starting with the environment variable SORELL_LOG_VEXO=1 does.
#pragma once

struct TSettings {
    bool LogVexo = false;
};

// The one instance, read from the environment on first use.
TSettings& Settings();

// Applies the environment to a record: SORELL_LOG_VEXO = 1, true, yes or on sets LogVexo.
void ApplySettingsEnvironment(TSettings& Target);
