/*
 * Holds a process-wide table of report header handlers keyed by handles that only grow, so the
 * ordered map runs them in registration order. The table is built on first use with a handler for
 * the program's instrument, so that handler always takes handle 1 and runs first.
 */
#include "client/vexoClientReports.h"

#include <map>

#include "client/vexoClientInstrument.h"
#include "foundation/DateTime.h"
#include "foundation/DelphiFormat.h"

namespace {

constexpr double RecentCommandMinutes = 5;

struct TRegistry {
    std::map<int, TReportHeaderHandler> Handlers;
    int Next = 1;

    TRegistry() {
        // Adds nothing while VexoInstrument() returns null.
        Handlers.emplace(Next++, [](QList<TReportHeaderEntry>& entries) {
            if (const TInstrument* instrument = VexoInstrument())
                entries += InstrumentReportHeaders(*instrument, instrument->Clock());
        });
    }
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

}  // namespace

int RegisterReportHeaderHandler(TReportHeaderHandler Handler) {
    TRegistry& registry = Registry();
    const int handle = registry.Next++;
    registry.Handlers.emplace(handle, std::move(Handler));
    return handle;
}

void UnregisterReportHeaderHandler(int Handle) {
    // Erasing a handle that is unknown or already removed does nothing.
    Registry().Handlers.erase(Handle);
}

QList<TReportHeaderEntry> CollectReportHeaders() {
    QList<TReportHeaderEntry> entries;
    for (const auto& [handle, handler] : Registry().Handlers)
        handler(entries);
    return entries;
}

QList<TReportHeaderEntry> InstrumentReportHeaders(const TInstrument& Instrument, TDateTime Now) {
    // The difference is in days and is turned into minutes: 0.003 days is about 4.3 minutes, under
    // 5, so the four entries are returned; 5 minutes or more gives none.
    if ((Now - Instrument.LastCommandTime()) * MinsPerDay >= RecentCommandMinutes)
        return {};
    const QString& name = Instrument.Name();
    return {
        {name + QStringLiteral(" - last command: "),
         Format(QStringLiteral("ID %d %s"), {Instrument.LastCommandID(), Instrument.LastCommand()})},
        {name + QStringLiteral(" - last answer: "),
         Format(QStringLiteral("ID %d %s"), {Instrument.LastReceivedCommandID(), Instrument.LastResponse()})},
        {name + QStringLiteral(" - last error: "), Instrument.LastError()},
        {name + QStringLiteral(" - current error: "), Instrument.CurrentError()},
    };
}
