// What the main window's Save and the import window need from a chart, in one place: the
// chart widget, its title, its picture, its native file and the plotting of a study, carried
// out by the chart library (ChartSeam.cpp). Tests may pass any widget as a chart: its title is
// then the window title and its picture the widget's own.
#pragma once

#include <functional>

#include <QImage>
#include <QString>

class QWidget;
class TStudy;

struct TChartSeam {
    // A chart for a window, titled `Title`.
    std::function<QWidget*(QWidget* Parent, const QString& Title)> CreateChart;
    std::function<QString(QWidget* Chart)> Title;
    // The chart drawn into a bitmap of the chart's size.
    std::function<QImage(QWidget* Chart)> Render;
    // The chart in its native file format, data included. False with `Error` set on failure.
    std::function<bool(QWidget* Chart, const QString& FileName, QString& Error)> SaveNative;
    std::function<bool(QWidget* Chart, const QString& FileName, QString& Error)> LoadNative;
    // Removes all series, plots the study with the histogram series tag and sets the mass axis
    // title.
    std::function<void(QWidget* Chart, TStudy& Study, const QString& MassAxisTitle)> PlotStudy;
    // The chart editor.
    std::function<void(QWidget* Chart)> EditChart;
};

TChartSeam& ChartSeam();
