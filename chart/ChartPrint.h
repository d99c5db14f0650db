// Printing a chart: the print preview the scan windows' "Print" opens, and the drawing of the
// chart onto a printer page as vectors at the printer's resolution.
#pragma once

class QPrinter;
class QPrintPreviewDialog;
class QWidget;
class TTamberlyChart;

// Draws the chart onto the printer's page, scaled to fit with its proportions kept.
void PrintChart(TTamberlyChart& Chart, QPrinter& Printer);
// A print preview of the chart (landscape); the caller opens it and owns it.
QPrintPreviewDialog* CreateChartPrintPreview(TTamberlyChart& Chart, QWidget* Parent = nullptr);
// Opens the preview modal; printing from it prints the chart.
void ShowChartPrintPreview(TTamberlyChart& Chart, QWidget* Parent = nullptr);
