// What the main window's Save and the import window need from a chart, in one place: the
// chart widget, its title, its picture, its native file and the plotting of a study. The
// chart library fills these in (ChartSeam.cpp); the defaults draw a plain placeholder and
// report the native chart file as unavailable.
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
