/*
 * Fills the two alignment rows from a scan's peaks and fits the mass-scale correction through
 * them. Propose and SetMass set each row's mass and the position where its peak actually sits,
 * rounded and clamped as the edit shows it. Adjust removes the adjustment in force from both
 * positions, then fits slope and offset with GSL's linear least-squares fit. It writes them back
 * only when the fit succeeds.
 */
#include "app/acquisition/MassAlignment.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_fit.h>

#include "data/Studies.h"

double TMassAlignment::PositionText(double Position) {
    // As the two-decimal edit holds it.
    return std::clamp(std::round(Position * 100) / 100, MinimumPosition, MaximumPosition);
}

void TMassAlignment::Propose(const TScannedData& Scan) {
    const TPeak* first = Scan.MaxValidPeak(DBL_MAX);
    if (first == nullptr)
        return;
    // The peak's mass is rounded to the nearest whole mass, so 43.6 names row mass 44.
    SetMass(0, static_cast<int>(std::nearbyint(first->Mass())), &Scan);
    // The first peak's intensity is the ceiling for this search, so the second row is filled from
    // a different, lower peak.
    const TPeak* second = Scan.MaxValidPeak(first->Intensity());
    if (second == nullptr)
        return;
    SetMass(1, static_cast<int>(std::nearbyint(second->Mass())), &Scan);
}

void TMassAlignment::SetMass(int Row, int Mass, const TScannedData* Scan) {
    TAlignmentRow& row = Rows.at(static_cast<size_t>(Row));
    row.Mass = Mass;
    // With no scan, or no peak at that mass, the nominal mass itself is the position: mass 28
    // gives 28.00.
    const TPeak* centre = Scan != nullptr ? Scan->PeakCenter(Mass) : nullptr;
    row.ActualPosition = PositionText(centre != nullptr ? centre->Mass() : Mass);
}

bool TMassAlignment::Adjust(TMassAdjustment& Adjustment, QString& Reason) const {
    // Equal x values would make the fit's denominator zero, so this case is turned away before the
    // fit.
    if (Rows[0].Mass == Rows[1].Mass) {
        Reason =
            QStringLiteral("Both rows name mass %1. Choose two different masses to adjust the alignment.")
                .arg(Rows[0].Mass);
        return false;
    }
    double x[2];
    double y[2];
    for (size_t i = 0; i < 2; ++i) {
        x[i] = Rows[i].Mass;
        // The position the peak would have had without the adjustment in force.
        y[i] = Adjustment.K != 0 ? (Rows[i].ActualPosition - Adjustment.D) / Adjustment.K
                                 : Rows[i].ActualPosition;
    }
    double d = 0;
    double k = 0;
    double cov00 = 0;
    double cov01 = 0;
    double cov11 = 0;
    double sumsq = 0;
    // Two points fit exactly. For example, K = 0 with rows (28, 28.3) and (44, 44.5) gives k =
    // 16.2 / 16 = 1.0125 and d = 28.3 - 28.35 = -0.05.
    if (gsl_fit_linear(x, 1, y, 1, 2, &d, &k, &cov00, &cov01, &cov11, &sumsq) != GSL_SUCCESS ||
        !std::isfinite(k) || !std::isfinite(d)) {
        Reason = QStringLiteral("No straight line fits these two rows.");
        return false;
    }
    // Adjustment is written only here, so every failure above leaves it unchanged.
    Adjustment.K = k;
    Adjustment.D = d;
    return true;
}

QString TMassAlignment::AppliedText() {
    return QStringLiteral("Adjustment applied, please re-scan to see the effect.");
}
