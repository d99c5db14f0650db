// The chart editor that double-clicking a chart opens: pages for the chart (title, background),
// the axes (titles, automatic or fixed range, logarithmic) and the series (title, colour,
// visible, line width). Changes reach the chart when the dialog is accepted.
#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QCPAxis;
class TTamberlyChart;

class TChartEditor : public QDialog {
    Q_OBJECT
public:
    explicit TChartEditor(TTamberlyChart* Chart, QWidget* Parent = nullptr);

    QTabWidget* Pages() const { return FPages; }
    // Writes the pages into the chart and redraws it; an impossible axis range raises
    // EChartAxisError and changes nothing of that axis.
    void Apply();
    void accept() override;

private:
    struct TAxisPage {
        QCPAxis* Axis = nullptr;
        QLineEdit* Title = nullptr;
        QCheckBox* Automatic = nullptr;
        QLineEdit* Minimum = nullptr;
        QLineEdit* Maximum = nullptr;
        QCheckBox* Logarithmic = nullptr;
    };
    struct TSeriesEdit {
        QString Title;
        QColor Color;
        bool Visible = true;
        int LineWidth = 1;
    };
    QWidget* ChartPage();
    QWidget* AxesPage();
    QWidget* SeriesPage();
    void ShowSeries(int index);
    void KeepSeries();
    void SetButtonColor(QPushButton* Button, const QColor& Color);

    TTamberlyChart* FChart;
    QTabWidget* FPages = nullptr;
    QLineEdit* FTitle = nullptr;
    QPushButton* FBackground = nullptr;
    QColor FBackgroundColor;
    QList<TAxisPage> FAxes;
    QListWidget* FSeriesList = nullptr;
    QLineEdit* FSeriesTitle = nullptr;
    QPushButton* FSeriesColor = nullptr;
    QCheckBox* FSeriesVisible = nullptr;
    QSpinBox* FSeriesWidth = nullptr;
    QList<TSeriesEdit> FSeries;
    int FCurrentSeries = -1;
};

// Opens the editor on its first page, modal; returns whether it was accepted.
bool ShowChartEditor(TTamberlyChart* Chart, QWidget* Parent = nullptr);
