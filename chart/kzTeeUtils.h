// The chart settings made once at start-up (the palette, the smallest axis range and label step
// that let an axis span currents of 1e-15 A), the stack-group helper, colour values in the
// system's 0x00BBGGRR form, and the filter that keeps invalid axis settings out of error reports.
#pragma once

#include <exception>

#include <QColor>
#include <QVector>

#include "foundation/Exceptions.h"

class TBarSeries;

// The 41 colours series are given in turn, as 0x00BBGGRR values.
const QVector<quint32>& ChartPalette();
QColor ColorFromTColor(quint32 Value);
quint32 TColorFromColor(const QColor& Value);
// |dR| + |dG| + |dB|, 0 to 765.
int ColorDistance(const QColor& A, const QColor& B);

// The smallest span an axis is given and the smallest step between its labels.
double ChartMinimumAxisRange();
double ChartMinimumLabelIncrement();

// Once per process: the palette, the minimum axis range 1e-17 and label step 1e-18, and the
// observer factory through which peak lists watch the series they draw into. Every chart runs it
// when created; calling it again does nothing.
void InitChartUnits();

// For a bar series: the highest stack group from 99 down to 1 that no bar series of its chart
// uses yet (the series itself included), or 0 when all are taken. Returns the group set.
int AssignFreeStackGroup(TBarSeries* Series);

// An axis given an impossible range or scale.
class EChartAxisError : public Exception {
public:
    using Exception::Exception;
};

// The error filter the problem report handling runs first: an invalid axis setting is handled
// here (its message goes to the FilteredException hook of the global events) and produces no
// report. Returns whether the error was handled.
bool FilterChartException(const std::exception& Error);
