// The client's daily log of what it sent (">") and received ("<"), one file per instrument name
// and day below the data folder, kept open from the first line until the instrument goes away.
#pragma once

#include <memory>

#include <QFile>
#include <QString>

#include "foundation/DateTime.h"

class TClientLogFile {
public:
    // DataFolder + "Logs/" + the name with "/", "?", "\" and ":" replaced by "_", the date as
    // yyyy-mm-dd, and ".kzlog".
    static QString FileNameFor(const QString& InstrumentName, TDateTime Day);

    // Opens (creating the folders and the file when missing) and moves to the end; when that
    // fails it waits 2 seconds and tries once more. Nil when the second attempt fails too.
    static std::unique_ptr<TClientLogFile> Open(const QString& FileName);

    const QString& FileName() const { return FFileName; }
    // The text with STX shown as "<" and ETX as ">", then CR LF, in Latin-1. Write errors are
    // ignored: the log must never stop the instrument.
    void WriteLine(const QString& Text);

private:
    explicit TClientLogFile(const QString& FileName);

    QString FFileName;
    QFile FFile;
};
