// The system's registry access, carried by QSettings (organisation "Quarvex", application
// "Sorell"): the same key paths and value names, with '\' as the key separator kept in the
// callers' texts. Nothing here raises: reads give an empty text, writes give false.
#pragma once

#include <QString>

// The registry roots the system uses. The current user's settings file serves
// rrCurrentUser; rrLocalMachine reads the system-wide file (usually not writable).
enum TRegistryRoot { rrCurrentUser, rrLocalMachine };

// The 32/64-bit registry views exist only on the original platform: `view` is accepted so that
// callers keep their arguments, and has no effect. An empty valueName reads the key's default
// value.
QString RegistryReadString(TRegistryRoot root, const QString& keyPath, const QString& valueName,
                           int view = 0);

// Creates the key when missing and writes the value; false when the store cannot be written.
bool RegistryWriteString(TRegistryRoot root, const QString& keyPath, const QString& valueName,
                         const QString& value);
