// How peak lists and studies draw themselves into a chart: a list into one series (bars, a line
// or area, points), labelled bars for readings at selected masses, and a study scan by scan.
// The data library stays headless; its lists record the series they drew into through
// SetChartSeries, and the observer installed here lets them forget a series the chart destroys.
#pragma once

#include "data/Peaks.h"

class TChartSeries;
class TStudy;
class TTamberlyChart;

// Clears the series, titles it with the list and adds (mass, Multiplier * intensity) per
// reading; stairs are shifted by half a step so each step is centred on its reading. A bar
// series in stacked mode gets a stack group of its own.
void Plot(TPeaks& Peaks, TChartSeries* Series, double Multiplier);
// Draws into the list's own series when it belongs to Chart, else into one from the chart's
// pool, else into a new one (tags 260 and 768: line, or area with UseAreaSeries; 1024: points;
// others: bars). Tag 768 marks the x values as date-times. Returns the series.
TChartSeries* Plot(TPeaks& Peaks, TTamberlyChart& Chart, double Multiplier, int tag);
// One bar per reading labelled with its mass as local general number text; Multiplier is not
// applied.
TChartSeries* PlotMIM(TPeaks& Peaks, TTamberlyChart& Chart, double Multiplier, int tag);
// The first TStudy::kMaxPlottedScans scans, each as its kind asks.
void Plot(TStudy& Study, TTamberlyChart& Chart, int tag = 257);

// The observer of a list's series: forgets the series when the chart destroys it.
void InstallPeaksSeriesObservers();
