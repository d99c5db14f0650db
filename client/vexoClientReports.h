// What the client adds to a problem report: titled header entries about the instrument's last
// command, answer and errors. The reports subsystem collects them from the handlers registered
// here while it assembles a report.
#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "foundation/DateTime.h"

class TInstrument;

struct TReportHeaderEntry {
    QString Title;
    QString Text;
};

// Adds entries to a report being assembled.
using TReportHeaderHandler = std::function<void(QList<TReportHeaderEntry>& entries)>;

// Returns an identifier for UnregisterReportHeaderHandler.
int RegisterReportHeaderHandler(TReportHeaderHandler Handler);
void UnregisterReportHeaderHandler(int Handle);
// The entries of every registered handler, in registration order. The client's own handler,
// which reports on the program's instrument (VexoInstrument), is always registered first.
QList<TReportHeaderEntry> CollectReportHeaders();

// The instrument's four entries (" - last command: ", " - last answer: ", " - last error: ",
// " - current error: ", each after the instrument's name) when its last command was sent less
// than 5 minutes before `Now`; none otherwise.
QList<TReportHeaderEntry> InstrumentReportHeaders(const TInstrument& Instrument, TDateTime Now);
