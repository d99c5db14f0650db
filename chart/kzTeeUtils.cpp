/*
 * Holds the process-wide chart settings and colour helpers that the chart reads: the palette,
 * conversions between QColor and 0x00BBGGRR integers, a per-channel distance, and the minimum axis
 * range and label step, which InitChartUnits sets once per process. It also holds the stack-group
 * search over a chart's bar series and the exception filter that turns axis errors into a
 * global-events call.
 */
#include "chart/kzTeeUtils.h"

#include <cstdlib>
#include <mutex>

#include "chart/ChartDrawing.h"
#include "chart/TamberlyChart.h"
#include "data/GlobalEvents.h"

namespace {

// These start at the same values InitChartUnits writes, so a chart that reads them before that
// call sees the same limits.
double gMinimumAxisRange = 1e-17;
double gMinimumLabelIncrement = 1e-18;

}  // namespace

const QVector<quint32>& ChartPalette() {
    static const QVector<quint32> palette{
        0xFF0000, 0x008000, 0x6719E5, 0x000080, 0x000000, 0x00FF00, 0x008080, 0x800080, 0xFFFF00,
        0xC0DCC0, 0xF0CAA6, 0x808080, 0x800000, 0xA4A0A0, 0x00A5FF, 0xFFFFFF, 0xC0C0C0, 0xD527A7,
        0x7A29AC, 0x7CA542, 0x28F2DD, 0x2777DD, 0x33ED67, 0xFF00FF, 0x808000, 0x600A27, 0x2C3D50,
        0xC6EC28, 0x384DC3, 0xF5C9FE, 0xB200CD, 0xA7EDF6, 0xBBE295, 0x499AE9, 0x160AEB, 0xCDC739,
        0x5F570D, 0x032DA3, 0xA00EC0, 0xC7E2AA, 0x000604,
    };
    return palette;
}

// The low byte is red, the next green and the third blue; the top byte is ignored, e.g. 0x123456
// gives red 0x56, green 0x34, blue 0x12.
QColor ColorFromTColor(quint32 Value) {
    return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                  static_cast<int>((Value >> 16) & 0xFF));
}

quint32 TColorFromColor(const QColor& Value) {
    return static_cast<quint32>(Value.red()) | (static_cast<quint32>(Value.green()) << 8) |
           (static_cast<quint32>(Value.blue()) << 16);
}

// Each channel adds its absolute difference, e.g. pure red against pure blue gives 255 + 0 + 255 =
// 510.
int ColorDistance(const QColor& A, const QColor& B) {
    return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) + std::abs(A.blue() - B.blue());
}

double ChartMinimumAxisRange() {
    return gMinimumAxisRange;
}

double ChartMinimumLabelIncrement() {
    return gMinimumLabelIncrement;
}

void InitChartUnits() {
    static std::once_flag once;
    // std::call_once runs the body in one thread only; if it throws, the flag stays unset and the
    // next call runs it again.
    std::call_once(once, [] {
        gMinimumAxisRange = 1e-17;
        gMinimumLabelIncrement = 1e-18;
        InstallPeaksSeriesObservers();
    });
}

int AssignFreeStackGroup(TBarSeries* Series) {
    TTamberlyChart* chart = Series->Chart();
    int group = 0;
    // The search counts down and stops at the first unused value, e.g. with 99 and 98 taken by bar
    // series the series gets 97; when 1 to 99 are all taken, group stays 0 and 0 is set.
    for (int v = 99; v >= 1 && group == 0; --v) {
        bool used = false;
        for (int i = 0; chart && i < chart->SeriesCount() && !used; ++i) {
            auto* bars = dynamic_cast<TBarSeries*>(chart->Series(i));
            used = bars && bars->StackGroup() == v;
        }
        // Without a chart only the series' own current group counts as used, so the result is 99,
        // or 98 if it already has 99.
        if (!chart)
            used = Series->StackGroup() == v;
        if (!used)
            group = v;
    }
    Series->SetStackGroup(group);
    return group;
}

bool FilterChartException(const std::exception& Error) {
    const auto* axisError = dynamic_cast<const EChartAxisError*>(&Error);
    if (!axisError)
        return false;
    // The error counts as handled even when there is no global events object and the message goes
    // nowhere.
    if (TCustomGlobalEvents* events = GlobalEvents())
        events->FilteredException(axisError->Message());
    return true;
}
