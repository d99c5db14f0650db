/*
 * Runs the peak search one reading at a time and keeps the centres it finds. Start fixes the
 * window around the rounded mass. Each Next call takes the reading just made and either names the
 * next mass or ends the search. TAutoCenteredMasses holds one entry per nominal mass in a vector
 * sorted by Mass, found and inserted by binary search.
 */
#include "engine/AutoCentering.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/DateTime.h"

namespace {

// Keys closer than this are one entry; the searches start from Mass - KeyTolerance so an entry
// stored just below the key is still found.
constexpr double KeyTolerance = 0.0001;

bool Same(double A, double B) {
    return std::abs(A - B) < TAutoCentering::SameMass;
}

}  // namespace

void TAutoCentering::Start(double LastMass) {
    Enabled = true;
    // Example: LastMass 27.96 gives M = 28 and limits 27.75 and 28.25, while LowMass and HighMass
    // start at the exact mass.
    Mass = static_cast<int>(std::nearbyint(LastMass));
    LowMass = LastMass;
    HighMass = LastMass;
    LowMassLimit = Mass - HalfWindow;
    HighMassLimit = Mass + HalfWindow;
    BestMass = LastMass;
    // Whatever the first reading is, it is the best so far.
    BestIntensity = std::numeric_limits<double>::lowest();
    FirstIntensity = 0;
}

std::optional<double> TAutoCentering::Next(double m, double Result) {
    const bool atNominal = Same(m, Mass);
    if (atNominal) {
        FirstIntensity = Result;
    }
    if (atNominal || Result > BestIntensity) {
        BestMass = m;
        BestIntensity = Result;
    }
    // The limits are reached in steps of 0.05 from a whole mass: a step that lands on a limit
    // within rounding has reached it.
    if (Same(BestMass, LowMass) && LowMass > LowMassLimit + SameMass) {
        // Each downward step goes 0.05 below the mass just read, e.g. 28 to 27.95.
        LowMass = m - Step;
        return LowMass;
    }
    if (Same(BestMass, HighMass) && HighMass < HighMassLimit - SameMass) {
        // The upward walk starts from M when the last reading was below it: with LowMass and
        // HighMass starting at 28, a weaker reading at 27.95 leaves the best at 28, and the next
        // mass is 28.05.
        HighMass = std::max(m, static_cast<double>(Mass)) + Step;
        return HighMass;
    }
    Enabled = false;
    if (Same(BestMass, LowMassLimit) || Same(BestMass, HighMassLimit)) {
        // Still rising at the window's edge: the peak is not inside it.
        BestMass = Mass;
        BestIntensity = FirstIntensity;
    }
    return std::nullopt;
}

void TAutoCenteredMasses::Clear() {
    FItems.clear();
    FItems.reserve(10);
}

const TAutoCenteredMass* TAutoCenteredMasses::ItemForMass(double Mass) const {
    const auto it =
        std::lower_bound(FItems.begin(), FItems.end(), Mass - KeyTolerance,
                         [](const TAutoCenteredMass& item, double key) { return item.Mass <= key; });
    if (it != FItems.end() && std::abs(it->Mass - Mass) < KeyTolerance) {
        return &*it;
    }
    return nullptr;
}

const TAutoCenteredMass* TAutoCenteredMasses::FreshItemForMass(double Mass, TDateTime Time) const {
    const TAutoCenteredMass* item = ItemForMass(Mass);
    // TDateTime differences are in days, so they are scaled to seconds before the comparison with
    // Lifetime.
    return item && (Time - item->Centered) * SecsPerDay < Lifetime ? item : nullptr;
}

void TAutoCenteredMasses::SetLocation(double Location, double Mass) {
    const TDateTime now = Now();
    auto it = std::lower_bound(FItems.begin(), FItems.end(), Mass - KeyTolerance,
                               [](const TAutoCenteredMass& item, double key) { return item.Mass <= key; });
    if (it != FItems.end() && std::abs(it->Mass - Mass) < KeyTolerance) {
        it->Location = Location;
        it->Centered = now;
        return;
    }
    const auto index = it - FItems.begin();
    // Capacity grows ten entries at a time rather than by the vector's own growth.
    if (FItems.size() == FItems.capacity()) {
        FItems.reserve(FItems.size() + 10);
    }
    FItems.insert(FItems.begin() + index, TAutoCenteredMass{Mass, Location, now});
}
