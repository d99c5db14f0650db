// Any bytes read as a chart file give a chart or the reader's error, never a crash or a hang. A
// refused file leaves the chart exactly as it was; an accepted one saves and reads back to the
// same file.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QByteArray>

#include "chart/ChartFile.h"
#include "chart/TamberlyChart.h"
#include "foundation/Exceptions.h"
#include "fuzz/FuzzOptions.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The chart is a widget: it needs the application object, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TTamberlyChart chart;
    chart.SetTitle(QStringLiteral("before"));
    chart.CreateLineSeries(QStringLiteral("kept"))->AddXY(1, 2);
    const QByteArray before = ChartFileBytes(chart);
    try {
        LoadChartFileBytes(chart, bytes);
    } catch (const Exception&) {
        if (ChartFileBytes(chart) != before)
            std::abort();
        return 0;
    }
    const QByteArray saved = ChartFileBytes(chart);
    TTamberlyChart again;
    try {
        LoadChartFileBytes(again, saved);
    } catch (const Exception&) {
        std::abort();
    }
    if (ChartFileBytes(again) != saved)
        std::abort();
    return 0;
}
