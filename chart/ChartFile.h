// The chart file (".tee"): a chart with its data (series, axes, title, background, marker line)
// as an element tree in the foundation's compressed XML form. The layout is in ChartFile.md.
#pragma once

#include <QByteArray>
#include <QString>

class TTamberlyChart;

// Creates or replaces the file. Raises Exception when it cannot be written.
void SaveChartFile(TTamberlyChart& Chart, const QString& FileName);
QByteArray ChartFileBytes(TTamberlyChart& Chart);

// Replaces the chart's series, axes and titles with the file's. A missing, damaged or foreign
// file raises Exception and leaves the chart as it was.
void LoadChartFile(TTamberlyChart& Chart, const QString& FileName);
void LoadChartFileBytes(TTamberlyChart& Chart, const QByteArray& Bytes, const QString& FileName = QString());
