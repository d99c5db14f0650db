/*
 * Implements readings and the peak list. That covers searches over readings kept in ascending mass
 * order, intensity and mass-range summaries, and kind detection from the first two masses. It also
 * covers per-reading XML persistence and the link to a chart series. SetChartSeries creates the
 * series observer on demand through the factory the chart library installs. The observer clears
 * the list's series pointer through SeriesRemoved. Loading rebuilds the readings one element at a
 * time through Add and recomputes Total in the footer.
 */
#include "data/Peaks.h"

#include <cmath>

#include "data/StudyNumbers.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberFormats.h"
#include "foundation/xmlDocument.h"

namespace {

TPeaksSeriesObserverFactory& ObserverFactory() {
    // A function-local static exists before its first use, whatever the order in which files are
    // initialized.
    static TPeaksSeriesObserverFactory factory;
    return factory;
}

const QString kPeakElement = QStringLiteral("Peak");
const QString kPeaksElement = QStringLiteral("Peaks");
const QString kMassElement = QStringLiteral("Mass");
const QString kTimeElement = QStringLiteral("Time");
const QString kIntensityElement = QStringLiteral("Intensity");

}  // namespace

void TPeak::Assign(const TkzObject* Source) {
    const auto* source = dynamic_cast<const TPeak*>(Source);
    // Anything that is not a reading goes to the base Assign; a reading copies all three fields,
    // including the tag that files do not store.
    if (source == nullptr) {
        TkzObject::Assign(Source);
        return;
    }
    FIntensity = source->FIntensity;
    FMass = source->FMass;
    FTag = source->FTag;
}

void TPeaksSeriesObserver::SeriesRemoved() {
    // Reaches the list's private series pointer through the friend declaration in TPeaks.
    FPeaks.FChartSeries = nullptr;
}

void SetPeaksSeriesObserverFactory(TPeaksSeriesObserverFactory Factory) {
    ObserverFactory() = std::move(Factory);
}

TPeaks::TPeaks(bool DisposeOnDelete)
    : TAdvancedListOf<TPeak>(DisposeOnDelete) {
    SafeMode = false;
    xmlSubListName = kPeaksElement;
    xmlItemName = kPeakElement;
}

TPeaks::~TPeaks() = default;

QString TPeaks::GetTitle() const {
    return FTitle;
}

TPeak* TPeaks::Add(double Mass, double Intensity) {
    auto* peak = new TPeak(Mass, Intensity);
    // Nothing checks the order here: callers must append in ascending mass for the searches to
    // hold.
    AppendItem(peak);
    return peak;
}

TPeak* TPeaks::PeakForMass(double Mass) const {
    for (int i = 0; i < Count(); ++i) {
        TPeak* peak = Items(i);
        // The first reading within 0.001 wins, even if a later one is closer.
        if (std::fabs(peak->Mass() - Mass) < 0.001)
            return peak;
    }
    return nullptr;
}

int TPeaks::ClosestPeakIndexForMass(double Mass, double MaxOffset) const {
    const int count = Count();
    if (count == 0)
        return -1;
    // Read without GetItem's checks: every index below is within 0..count-1, and a mass far
    // beyond the readings (all distances round to the same value) walks the whole list.
    void* const* const items = ItemArray();
    const auto massAt = [items](int i) { return static_cast<const TPeak*>(items[i])->Mass(); };
    int start = 0;
    if (count > 1) {
        const double first = massAt(0);
        const double last = massAt(count - 1);
        // Truncated toward zero, then clipped; a list whose first and last masses are equal (or
        // not numbers) has no range to interpolate in and starts at its first reading.
        const double position = (Mass - first) / (last - first) * count;
        if (position >= count - 1)
            start = count - 1;
        else if (position > 0)
            start = static_cast<int>(position);
    }
    // The running best starts at the mass value 0, so a reading no closer to Mass than 0 is
    // never taken: a list of 1, 2, 3 has no reading for 0.2.
    int best = -1;
    double bestDistance = std::fabs(0 - Mass);
    // The forward walk goes on while readings get strictly closer; the first one that is not
    // closer stops it.
    for (int i = start; i < count; ++i) {
        const double distance = std::fabs(massAt(i) - Mass);
        if (!(distance < bestDistance))
            break;
        best = i;
        bestDistance = distance;
    }
    // The backward walk starts at the start index again and goes on while readings are no farther.
    // An equal distance replaces the best only when none was found yet, so the reading found first
    // is kept among equally near ones.
    for (int i = start; i >= 0; --i) {
        const double distance = std::fabs(massAt(i) - Mass);
        if (!(distance <= bestDistance))
            break;
        if (best == -1 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // A MaxOffset of 0 accepts only an exact match, and a negative one rejects every reading.
    if (bestDistance > MaxOffset)
        return -1;
    return best;
}

TPeak* TPeaks::ClosestPeakForMass(double Mass, double MaxOffset) const {
    const int index = ClosestPeakIndexForMass(Mass, MaxOffset);
    return index < 0 ? nullptr : Items(index);
}

TPeak* TPeaks::PeakCenter(double Mass) const {
    // Example: with intensities 5, 9, 7 and the nearest reading at 7, the downward climb ends at
    // 9.
    int i = ClosestPeakIndexForMass(Mass, 0.25);
    if (i < 0)
        return nullptr;
    // The climb goes up in index first, so when both neighbours are higher it follows the
    // higher-index side.
    while (i + 1 < Count() && Items(i + 1)->Intensity() > Items(i)->Intensity())
        ++i;
    while (i > 0 && Items(i - 1)->Intensity() > Items(i)->Intensity())
        --i;
    return Items(i);
}

TPeak* TPeaks::MaxPeak(double Limit) const {
    TPeak* best = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TPeak* peak = Items(i);
        // A reading equal to Limit is excluded.
        if (peak->Intensity() < Limit && (best == nullptr || peak->Intensity() > best->Intensity()))
            best = peak;
    }
    return best;
}

double TPeaks::GetTotal() {
    double total = 0;
    for (int i = 0; i < Count(); ++i)
        total += Items(i)->Intensity();
    // Total is stored as well as returned, and it stays as of this call until GetTotal runs again.
    Total = total;
    return Total;
}

void TPeaks::FindWeightLimits() {
    // An empty list leaves MinMass at 2147483647 and MaxMass at 0, so MinMass > MaxMass marks a
    // list without readings.
    MinMass = 2147483647.0;
    MaxMass = 0;
    for (int i = 0; i < Count(); ++i) {
        const double mass = Items(i)->Mass();
        if (mass < MinMass)
            MinMass = mass;
        if (mass > MaxMass)
            MaxMass = mass;
    }
}

void TPeaks::AutoDetectKind() {
    if (FKind != skUnknown || Count() < 2)
        return;
    const double second = Items(1)->Mass();
    const double step = second - Items(0)->Mass();
    // The step test comes first, so a step of 1 reads as a histogram even above 9999. Examples:
    // 10, 11 give skHistogram; 10, 10.1 give a step of 0.1, and 0.1 - 1 = -0.9 ≤ 0.69 gives
    // skAnalogue; 10, 12 give a step of 2 and skMIM.
    if (std::fabs(step - 1) < 0.001)
        FKind = skHistogram;
    else if (second > 9999)  // a date-time value
        FKind = skTrends;
    else if (step - 1 <= 0.69)
        FKind = skAnalogue;
    else
        FKind = skMIM;
}

void TPeaks::SetChartSeries(QObject* Value) {
    // The observer is made on the first call that finds a factory installed, and is kept for the
    // list's life; with no factory, only the pointer is set.
    if (!FSeriesObserver && ObserverFactory())
        FSeriesObserver = ObserverFactory()(*this);
    if (FSeriesObserver)
        FSeriesObserver->SetSeries(Value);
    // QPointer becomes null by itself once the series object is destroyed.
    FChartSeries = Value;
}

// ---- XML ----

void TPeaks::SaveItem(TxmlNode* node, int index) {
    const TPeak* peak = Items(index);
    // One stack buffer serves both numbers, since fromLatin1 consumes each view before the buffer
    // is reused.
    char text[studynumbers::kTextCapacity];
    const std::string_view mass = studynumbers::MassText(peak->Mass(), FKind == skTrends, text);
    node->CreateSubNode(kMassElement, QString::fromLatin1(mass.data(), static_cast<qsizetype>(mass.size())));
    const std::string_view intensity = studynumbers::IntensityText(peak->Intensity(), text);
    node->CreateSubNode(kIntensityElement,
                        QString::fromLatin1(intensity.data(), static_cast<qsizetype>(intensity.size())));
}

void TPeaks::LoadItem(TxmlNode* node) {
    double mass = 0;
    // Mass takes precedence over Time when an element holds both.
    if (const TxmlNode* massNode = node->NodeByName(kMassElement))
        mass = studynumbers::TransportNumber(massNode->GetValue());
    else if (const TxmlNode* timeNode = node->NodeByName(kTimeElement))
        mass = TransportStrToDateTime(timeNode->GetValue());
    else
        throw Exception(QStringLiteral("No time or mass subnode found!"));
    const TxmlNode* intensityNode = node->NodeByName(kIntensityElement);
    // A missing Intensity reads as 0 instead of raising.
    Add(mass, intensityNode != nullptr ? studynumbers::TransportNumber(intensityNode->GetValue()) : 0);
}

void TPeaks::LoadFooter(TxmlNode* /*node*/) {
    // Once the readings are in, Total is recomputed to match the loaded list.
    GetTotal();
}
