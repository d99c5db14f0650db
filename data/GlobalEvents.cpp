/*
 * Holds the one process-wide events object and gives every hook a default that does nothing or
 * declines.
 */
#include "data/GlobalEvents.h"

namespace {

std::unique_ptr<TCustomGlobalEvents>& Instance() {
    // A function-local static is created on first use, so the first call to GlobalEvents or
    // SetGlobalEvents finds the holder ready.
    static std::unique_ptr<TCustomGlobalEvents> instance;
    return instance;
}

}  // namespace

void TCustomGlobalEvents::StudyStored(int /*ID*/) {}

void TCustomGlobalEvents::FilteredException(const QString& /*ExceptionMessage*/) {}

void TCustomGlobalEvents::SetMainProgress(const QString& /*Title*/, double /*progress*/) {}

void TCustomGlobalEvents::SetSubProgress(const QString& /*Title*/, double /*progress*/) {}

void TCustomGlobalEvents::FinishProgress() {}

void TCustomGlobalEvents::ShowSplash() {}

bool TCustomGlobalEvents::DateTimeQueryDialog(const QString& /*Caption*/, TDateTime& /*StartTime*/) {
    return false;
}

TCustomGlobalEvents* GlobalEvents() {
    return Instance().get();
}

void SetGlobalEvents(std::unique_ptr<TCustomGlobalEvents> Events) {
    // The assignment destroys the previous instance, so a pointer returned by GlobalEvents before
    // this call must not be used after it.
    Instance() = std::move(Events);
}
