/*
 * Draws a chart onto a printer page and wires that drawing into a print preview dialog; every
 * paint request from the dialog redraws the chart through PrintChart.
 */
#include "chart/ChartPrint.h"

#include <algorithm>
#include <memory>

#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "chart/TamberlyChart.h"

void PrintChart(TTamberlyChart& Chart, QPrinter& Printer) {
    Chart.PrepareDraw();
    QCPPainter painter;
    // If the painter cannot start on the printer, nothing is drawn and no error is raised.
    if (!painter.begin(&Printer))
        return;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    const QRectF page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    const int width = std::max(1, Chart.width());
    const int height = std::max(1, Chart.height());
    // Laid out at the on-screen size, then scaled to the page so fonts keep their proportion.
    const double scale = std::min(page.width() / width, page.height() / height);
    painter.scale(scale, scale);
    Chart.toPainter(&painter, width, height);
    painter.end();
}

QPrintPreviewDialog* CreateChartPrintPreview(TTamberlyChart& Chart, QWidget* Parent) {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageOrientation(QPageLayout::Landscape);
    auto* preview = new QPrintPreviewDialog(printer, Parent);
    preview->setObjectName(QStringLiteral("ChartPrintPreview"));
    // The printer lives as long as its dialog.
    QObject::connect(preview, &QObject::destroyed, [printer] { delete printer; });
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview,
                     [&Chart](QPrinter* target) { PrintChart(Chart, *target); });
    return preview;
}

void ShowChartPrintPreview(TTamberlyChart& Chart, QWidget* Parent) {
    // Deleting the dialog after exec also deletes its printer through the destroyed connection.
    std::unique_ptr<QPrintPreviewDialog> preview(CreateChartPrintPreview(Chart, Parent));
    preview->exec();
}
