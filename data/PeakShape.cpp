// Peak-shape analysis of a scan: the width of a peak at its base, flat (saturated) tops, and the
// largest well-formed peak, which the alignment takes as its reference.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/Studies.h"

double TScannedData::PeakWidth(double Mass, double Saturation) const {
    int i = ClosestPeakIndexForMass(Mass, 1);
    if (i < 0 || i <= 1 || i > Count() - 3)
        return 0;
    const auto intensity = [this](int index) { return Items(index)->Intensity(); };
    while (i > 0 && intensity(i - 1) > intensity(i))
        --i;
    while (i + 1 < Count() && intensity(i + 1) > intensity(i))
        ++i;
    const int apex = i;
    // An apex below Mass is not limited: only one that lies too far above it.
    if (Items(apex)->Mass() - Mass > 0.3)
        return 0;
    int left = apex;
    while (left > 0 && intensity(left) > intensity(left - 1))
        --left;
    int right = apex;
    while (right + 1 < Count() && intensity(right) > intensity(right + 1))
        ++right;
    if (Saturation > 0 && (intensity(left) >= Saturation || intensity(right) >= Saturation))
        return 0;
    return Items(right)->Mass() - Items(left)->Mass();
}

bool TScannedData::ValidPeakWidth(double Mass, double Saturation) const {
    const double width = PeakWidth(Mass, Saturation);
    return width > 0.5 && width < 4;
}

bool TScannedData::IsFlatTopped(double Mass) const {
    if (Count() < 10)
        return false;
    const TPeak* center = PeakCenter(Mass);
    if (center == nullptr)
        return false;
    int i = ClosestPeakIndexForMass(center->Mass(), 0);
    // The apex's own mass is not found again only where no peak is (a reading at mass 0).
    if (i < 0)
        return false;
    if (i == 0)
        i = 1;
    else if (i == Count() - 1)
        i = Count() - 2;
    const double apex = Items(i)->Intensity();
    return apex == Items(i - 1)->Intensity() || apex == Items(i + 1)->Intensity();
}

TPeak* TScannedData::MaxValidPeak(double Limit) const {
    if (Count() == 0)
        return nullptr;
    const double first = std::nearbyint(Items(0)->Mass());
    const double last = std::nearbyint(Items(Count() - 1)->Mass());
    // Every integer mass from the first to the last is a candidate, but only one with a reading
    // within 0.001 can qualify: those are taken from the readings, in ascending order, so a
    // list with a wild mass range costs no more than its readings.
    std::vector<double> candidates;
    for (int i = 0; i < Count(); ++i) {
        const double mass = Items(i)->Mass();
        const double nominal = std::nearbyint(mass);
        if (std::fabs(mass - nominal) < 0.001 && nominal >= first && nominal <= last)
            candidates.push_back(nominal);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    TPeak* best = nullptr;
    for (const double n : candidates) {
        TPeak* reading = PeakForMass(n);
        if (reading == nullptr || !(reading->Intensity() < Limit) || !ValidPeakWidth(n, 0) || IsFlatTopped(n))
            continue;
        if (best == nullptr || reading->Intensity() > best->Intensity())
            best = reading;
    }
    return best;
}
