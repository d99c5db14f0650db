#include "app/ChartSeam.h"

#include <QLabel>
#include <QVariant>

#include "data/Studies.h"

namespace {

constexpr const char* TitleProperty = "chartTitle";
constexpr const char* NativeChartMissing = "Charts in the native format are not available in this build.";

TChartSeam MakeSeam() {
    TChartSeam seam;
    seam.CreateChart = [](QWidget* parent, const QString& title) -> QWidget* {
        auto* chart = new QLabel(parent);
        chart->setObjectName(QStringLiteral("chart"));
        chart->setAlignment(Qt::AlignCenter);
        chart->setFrameShape(QFrame::StyledPanel);
        chart->setAutoFillBackground(true);
        chart->setBackgroundRole(QPalette::Base);
        chart->setText(title);
        chart->setProperty(TitleProperty, title);
        return chart;
    };
    seam.Title = [](QWidget* chart) { return chart->property(TitleProperty).toString(); };
    seam.Render = [](QWidget* chart) { return chart->grab().toImage(); };
    seam.SaveNative = [](QWidget*, const QString&, QString& error) {
        error = QString::fromLatin1(NativeChartMissing);
        return false;
    };
    seam.LoadNative = seam.SaveNative;
    seam.PlotStudy = [](QWidget* chart, TStudy& study, const QString& axisTitle) {
        if (auto* label = qobject_cast<QLabel*>(chart))
            label->setText(QStringLiteral("%1\n%2 scans against %3")
                               .arg(study.Title())
                               .arg(study.Count())
                               .arg(axisTitle));
    };
    seam.EditChart = [](QWidget*) {};
    return seam;
}

}  // namespace

TChartSeam& ChartSeam() {
    static TChartSeam seam = MakeSeam();
    return seam;
}
