#include "chart/ChartAxes.h"

#include <algorithm>
#include <cmath>

#include "chart/TamberlyChart.h"
#include "chart/kzTeeUtils.h"
#include "foundation/DateTime.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Runs the label filter over ticks and labels; returns nothing, edits in place.
void FilterTicks(TTamberlyChart* chart, QCPAxis* axis, QVector<double>& ticks, QVector<QString>* labels,
                 const std::function<QString(double)>& labelOf) {
    if (!chart)
        return;
    QVector<double> kept;
    QVector<QString> keptLabels;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        double value = ticks[i];
        const double before = value;
        if (chart->FilterAxisLabel(axis, value))
            continue;
        kept.append(value);
        if (labels)
            keptLabels.append(value == before && i < labels->size() ? labels->at(i) : labelOf(value));
    }
    ticks = kept;
    if (labels)
        *labels = keptLabels;
}

}  // namespace

QString CurrentLabelText(double Value, const QLocale& Locale) {
    if (Value == 0 || !std::isfinite(Value))
        return Locale.toString(Value, 'g');
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(Value))));
    double mantissa = Value / std::pow(10.0, exponent);
    // 9.96 rounds up to 10.0: carry into the exponent.
    if (std::fabs(std::round(mantissa * 10) / 10) >= 10) {
        mantissa /= 10;
        ++exponent;
    }
    return QStringLiteral("%1 x10 E%2%3")
        .arg(Locale.toString(mantissa, 'f', 1))
        .arg(exponent < 0 ? QChar('-') : QChar('+'))
        .arg(std::abs(exponent));
}

// ---- linear ----

TFilteredTicker::TFilteredTicker(TTamberlyChart* Chart, QCPAxis* Axis)
    : FChart(Chart)
    , FAxis(Axis) {}

void TFilteredTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                               QVector<double>& ticks, QVector<double>* subTicks,
                               QVector<QString>* tickLabels) {
    QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
    FilterTicks(FChart.data(), FAxis, ticks, tickLabels,
                [&](double v) { return getTickLabel(v, locale, formatChar, precision); });
}

double TFilteredTicker::getTickStep(const QCPRange& range) {
    return std::max(QCPAxisTicker::getTickStep(range), ChartMinimumLabelIncrement());
}

QString TFilteredTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) {
    // A tick a rounding step away from zero is zero.
    if (std::fabs(tick) < ChartMinimumLabelIncrement())
        tick = 0;
    if (ExponentLabels)
        return CurrentLabelText(tick, locale);
    return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
}

// ---- logarithmic ----

TFilteredLogTicker::TFilteredLogTicker(TTamberlyChart* Chart, QCPAxis* Axis)
    : FChart(Chart)
    , FAxis(Axis) {
    setLogBase(10);
    setSubTickCount(8);
}

void TFilteredLogTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar,
                                  int precision, QVector<double>& ticks, QVector<double>* subTicks,
                                  QVector<QString>* tickLabels) {
    QCPAxisTickerLog::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
    FilterTicks(FChart.data(), FAxis, ticks, tickLabels,
                [&](double v) { return getTickLabel(v, locale, formatChar, precision); });
}

QString TFilteredLogTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                                         int precision) {
    if (ExponentLabels)
        return CurrentLabelText(tick, locale);
    return QCPAxisTickerLog::getTickLabel(tick, locale, formatChar, precision);
}

// ---- date-time ----

double DateTimeToTickerSeconds(double Days) {
    return (Days - kUnixEpochDays) * kSecondsPerDay;
}

double TickerSecondsToDateTime(double Seconds) {
    return Seconds / kSecondsPerDay + kUnixEpochDays;
}

TDateTimeTicker::TDateTimeTicker() {
    setDateTimeFormat(QStringLiteral("hh:mm:ss"));
    // The stored values are local clock times; counting them as UTC keeps the steps on whole
    // local seconds, minutes and hours without a time zone shift.
    setDateTimeSpec(Qt::UTC);
}

double TDateTimeTicker::getTickStep(const QCPRange& range) {
    // The labels show whole seconds: a shorter step would label several ticks alike.
    return std::max(1.0, QCPAxisTickerDateTime::getTickStep(QCPRange(DateTimeToTickerSeconds(range.lower),
                                                                     DateTimeToTickerSeconds(range.upper))));
}

int TDateTimeTicker::getSubTickCount(double tickStep) {
    return QCPAxisTickerDateTime::getSubTickCount(tickStep);
}

QString TDateTimeTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) {
    // A tick on a whole second comes back from days a hair below it, and the label would
    // truncate it to the second before: round to the millisecond first.
    const double seconds = std::round(DateTimeToTickerSeconds(tick) * 1000) / 1000;
    return QCPAxisTickerDateTime::getTickLabel(seconds, locale, formatChar, precision);
}

QVector<double> TDateTimeTicker::createTickVector(double tickStep, const QCPRange& range) {
    QVector<double> ticks = QCPAxisTickerDateTime::createTickVector(
        tickStep, QCPRange(DateTimeToTickerSeconds(range.lower), DateTimeToTickerSeconds(range.upper)));
    for (double& t : ticks)
        t = TickerSecondsToDateTime(t);
    return ticks;
}
