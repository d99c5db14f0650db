// The caches of the instrument and their ageing.
#include "client/vexoClientCaches.h"

#include "client/vexoClientConnector.h"
#include "client/vexoClientInstrument.h"

namespace {

// A cached read older than this (minutes) is asked of the head again.
constexpr double FilMonitorMaxAgeMinutes = 2;
constexpr double TemperatureMaxAgeMinutes = 1;

}  // namespace

void TInstrumentCaches::Clear() {
    FSetCache.Clear();
    FGetCache.Clear();
}

// Only the three ageing kinds record a time, and CheckCache measures ages from these.
void TInstrumentCaches::NoteRead(TCommandKind Kind, TDateTime When) {
    switch (Kind) {
    case ckReadFilMonitor:
        FLastFilMonitorRead = When;
        break;
    case ckReadTemp:
        FLastReadTemp = When;
        break;
    case ckReadRFTemp:
        FLastReadRFTemp = When;
        break;
    default:
        break;
    }
}

void TInstrumentCaches::CheckCache(TVEXOCommand* Command, TCustomVEXOConnector* Seizer) {
    const TCommandKind kind = Command->Kind;
    if (!Command->Finished) {
        // The set cache answers a SET only when the same parameter was last set to the identical
        // value: a cached AMP_GAIN=3 answers a SET of 3 but not one of 4.
        const bool setHit = IsSetCacheKind(kind) && !Command->SetParam.isEmpty() &&
                            FSetCache.Contains(Command->SetParam) &&
                            FSetCache.Value(Command->SetParam) == Command->SetValue;
        // Emission switches are answered from the hub's emission state, not from the set cache.
        const bool emissionHit = (kind == ckSetEmissionON && FHub.EmissionIsOn()) ||
                                 (kind == ckSetEmissionOFF && !FHub.EmissionIsOn());
        if (setHit || emissionHit) {
            // The seizer's sub-commands are marked as cached along with the command, so none of
            // them goes out.
            if (Seizer != nullptr)
                Seizer->CacheSubCommands(Command);
            Command->Finished = true;
            Command->OK = true;
            Command->Cached = true;
            Command->SetResponse(QStringLiteral("OK"));
            FHub.SetLastResponse(QStringLiteral("OK (cached)"));
        }
    }
    // Runs after the cache check, so an emission-on already answered because emission is on is not
    // refused. At 50 or above, the command finishes as failed without reaching the head.
    if (kind == ckSetEmissionON && !Command->Finished && FHub.Temperature() >= 50) {
        if (Seizer != nullptr)
            Seizer->CacheSubCommands(Command);
        Command->Finished = true;
        Command->OK = false;
        Command->SetResponse(QStringLiteral("High temperature"));
        Command->Cached = true;
        FHub.SetLastReceivedResponse(QStringLiteral("High temperature!"));
    }
    // The invalidations apply only to commands that will actually be sent.
    if (!Command->Finished) {
        if (kind == ckSetLens || kind == ckSetEmissionON || kind == ckSetEmissionOFF) {
            FGetCache.Remove(QStringLiteral("FIL_MONITOR"));
            FGetCache.Remove(QStringLiteral("EMISSION"));
        }
        if (kind == ckSetEmissionON || kind == ckSetEmissionOFF) {
            FSetCache.Clear();
            // Switching emission empties the whole set cache and sets the emission current to -1.
            FHub.Values().SetEmissionCurrent(-1);
        }
        if (kind == ckSetUnits || kind == ckSetGain || kind == ckSetSEM)
            FGetCache.Remove(QStringLiteral("FLOORS"));
    }
    // An age is a day-fraction difference times MinsPerDay. A temperature read 90 seconds ago is
    // 1.5 minutes old, over the 1-minute limit, so its cached reply is dropped and the read goes
    // out.
    const TDateTime now = FHub.Clock();
    if (kind == ckReadFilMonitor && (now - FLastFilMonitorRead) * MinsPerDay > FilMonitorMaxAgeMinutes)
        FGetCache.Remove(QStringLiteral("FIL_MONITOR"));
    if (kind == ckReadTemp && (now - FLastReadTemp) * MinsPerDay > TemperatureMaxAgeMinutes)
        FGetCache.Remove(QStringLiteral("TEMP"));
    if (kind == ckReadRFTemp && (now - FLastReadRFTemp) * MinsPerDay > TemperatureMaxAgeMinutes)
        FGetCache.Remove(QStringLiteral("RF_TEMP"));
    // A read is answered from the cache only when the seizer has ReadCaching on and the cached
    // reply is not empty; an empty stored reply counts as absent.
    if (!Command->Finished && Seizer != nullptr && Seizer->ReadCaching && IsReadCacheKind(kind) &&
        !Command->GetParam.isEmpty() && !FGetCache.Value(Command->GetParam).isEmpty()) {
        Seizer->CacheSubCommands(Command);
        Command->Cached = true;
        Command->OK = true;
        Command->Finished = true;
        Command->SetResponse(FGetCache.Value(Command->GetParam));
        FHub.SetLastResponse(Command->Response());
    }
}

void TInstrumentCaches::Store(const TVEXOCommand* Command) {
    // Answers that came from the cache are not stored again.
    if (Command->OK && !Command->Cached) {
        if (IsSetCacheKind(Command->Kind) && !Command->SetParam.isEmpty())
            FSetCache.SetValue(Command->SetParam, Command->SetValue);
        if (IsReadCacheKind(Command->Kind) && !Command->GetParam.isEmpty())
            FGetCache.SetValue(Command->GetParam, Command->Response());
    } else if (!Command->OK) {
        Clear();
    }
}
