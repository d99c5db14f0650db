// Scans with peaks of a known shape, for the tests of the peak search and the alignment that
// proposes masses from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "data/Studies.h"

namespace testsupport {

// An analogue scan from 10 to 40 in steps of 0.1 with triangular peaks (apex mass, height, half
// base 1) on a small flat baseline.
inline void FillTriangularPeaks(TScannedData& scan, std::initializer_list<std::pair<double, double>> peaks) {
    for (int i = 100; i <= 400; ++i) {
        const double mass = i / 10.0;
        double intensity = 1E-3;
        for (const auto& [apex, height] : peaks)
            intensity += std::max(0.0, height * (1 - std::abs(mass - apex)));
        scan.Add(mass, intensity);
    }
}

}  // namespace testsupport
