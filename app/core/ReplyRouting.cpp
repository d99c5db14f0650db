/*
 * Routes a command's reply through a table keyed by command kind and the kind of the open scan
 * window. Each row says how the reading is taken: the whole numeric response, or the first
 * blank-separated field, with or without the command's mass and index.
 */
#include "app/core/ReplyRouting.h"

#include <algorithm>
#include <iterator>

#include "client/vexoClientCommand.h"
#include "foundation/NumberText.h"

namespace {

enum class TRouteAction { ScanReading, FirstFieldReading, TrendReading };

struct TRoute {
    TCommandKind Kind;
    TScanWindowKind Window;
    TRouteAction Action;
};

// An ASCAN reply while a histogram or trend window is open, or an electrometer read while the
// analogue window is open, matches no row.
constexpr TRoute Routes[] = {
    {ckASCAN, TScanWindowKind::Analogue, TRouteAction::ScanReading},
    {ckASCAN, TScanWindowKind::Leak, TRouteAction::ScanReading},
    {ckReadElectrometer, TScanWindowKind::Histogram, TRouteAction::FirstFieldReading},
    {ckReadElectrometer, TScanWindowKind::Trend, TRouteAction::TrendReading},
};

// The reading is the reply's first blank-separated field. A reply whose field is no number
// (damaged text) carries no reading, and the scan goes on without it.
bool FirstField(const QString& Response, double& Value) {
    // SectionSkipEmpty skips leading blanks, so "  1.5E-9 12" gives "1.5E-9".
    return TryStrToFloat(Response.section(u' ', 0, 0, QString::SectionSkipEmpty), Value);
}

}  // namespace

bool RouteScanReply(TVEXOCommand& Command, TScanReadingSink* Window) {
    // With no scan window open nothing is routed, and the caller goes on to its other handling.
    if (Window == nullptr)
        return false;
    const auto route = std::find_if(std::begin(Routes), std::end(Routes), [&](const TRoute& r) {
        return r.Kind == Command.Kind && r.Window == Window->Kind();
    });
    if (route == std::end(Routes))
        return false;
    double value = 0;
    switch (route->Action) {
    case TRouteAction::ScanReading:
        // A reply that is no number ends the scan only once the command is finished; a non-numeric
        // reply before that is dropped.
        if (Command.ResponseIsNumeric() && TryStrToFloat(Command.Response(), value))
            Window->NewReading(value);
        else if (Command.Finished)
            Window->ScanFinished();
        break;
    case TRouteAction::FirstFieldReading:
        if (FirstField(Command.Response(), value))
            Window->NewReading(value);
        break;
    case TRouteAction::TrendReading:
        if (FirstField(Command.Response(), value))
            Window->NewReading(value, Command.Mass, Command.Index);
        break;
    }
    // True for every matched row, even when no reading was taken, so the caller does not hand the
    // reply anywhere else.
    return true;
}
