// The tickers behind the chart's axes: the current axis (linear or logarithmic) with the label
// filter and the "x10" exponent labels, and the time axis whose x values are date-times (days
// since 1899-12-30, as the study stores them).
#pragma once

#include <QPointer>
#include <QString>
#include <qcustomplot.h>

class TTamberlyChart;

// '#.0 "x10" E+0': one digit, one decimal, then the power of ten: 2.5e-9 gives "2.5 x10 E-9".
// The decimal separator is the screen's.
QString CurrentLabelText(double Value, const QLocale& Locale);

// Runs the chart's label filter over the generated ticks: a tick the filter stops is dropped,
// a value it rounds is labelled as rounded.
class TFilteredTicker : public QCPAxisTicker {
public:
    TFilteredTicker(TTamberlyChart* Chart, QCPAxis* Axis);
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;
    bool ExponentLabels = false;

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    QPointer<TTamberlyChart> FChart;
    QCPAxis* FAxis;
};

class TFilteredLogTicker : public QCPAxisTickerLog {
public:
    TFilteredLogTicker(TTamberlyChart* Chart, QCPAxis* Axis);
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;
    bool ExponentLabels = false;

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    QPointer<TTamberlyChart> FChart;
    QCPAxis* FAxis;
};

// Ticks on whole seconds, minutes, hours or days of a date-time axis, labelled "hh:mm:ss"
// unless another Qt date-time format is given.
class TDateTimeTicker : public QCPAxisTickerDateTime {
public:
    TDateTimeTicker();

protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
};

// Days since 1899-12-30 to the seconds of the ticker's UTC clock, and back.
double DateTimeToTickerSeconds(double Days);
double TickerSecondsToDateTime(double Seconds);
