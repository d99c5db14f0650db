// Auto-centring: finding the exact mass of a peak near a nominal mass M. The search reads at
// M, walks down in steps of 0.05 amu while the lowest mass tried is the best, then up while the
// highest is, never beyond M +- 0.25; a best reading on the window's edge means the peak was
// not found and M itself is reported. Centres found are kept for ten minutes, so that the next
// reading of M goes straight to its peak.
#pragma once

#include <optional>
#include <vector>

#include "foundation/DateTime.h"

class TAutoCentering {
public:
    static constexpr double Step = 0.05;        // amu between the masses tried
    static constexpr double HalfWindow = 0.25;  // amu either side of the nominal mass
    static constexpr double SameMass = 0.001;   // masses closer than this are the same

    bool Enabled = false;
    int Mass = 0;  // the nominal mass M
    double LowMass = 0;
    double LowMassLimit = 0;
    double HighMass = 0;
    double HighMassLimit = 0;
    double BestMass = 0;
    double FirstIntensity = 0;  // the reading at M
    double BestIntensity = 0;

    // Starts a search around the rounded mass the filter is set to.
    void Start(double LastMass);
    // Takes the result of a completed reading at mass m: the next mass to read, or nothing when
    // the search has ended (BestMass and BestIntensity then hold the answer).
    std::optional<double> Next(double m, double Result);
};

struct TAutoCenteredMass {
    double Mass = 0;      // the nominal mass: the key
    double Location = 0;  // the centre found
    TDateTime Centered = 0;
};

// The centres found, sorted by nominal mass.
class TAutoCenteredMasses {
public:
    // How long a centre is trusted, in seconds.
    static constexpr double Lifetime = 600;

    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // The entry for the mass (masses closer than 0.0001 are the same key), or nullptr.
    const TAutoCenteredMass* ItemForMass(double Mass) const;
    // The centre for the mass when it was found less than ten minutes before `Time`.
    const TAutoCenteredMass* FreshItemForMass(double Mass, TDateTime Time) const;
    // Inserts or updates the entry for the mass, stamped with the current time.
    void SetLocation(double Location, double Mass);

private:
    std::vector<TAutoCenteredMass> FItems;
};
