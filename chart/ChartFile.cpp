/*
 * Saves a chart as an XML element tree and loads it back. On saving, ChartFileBytes writes the
 * title, background, legend, both axes, the marker and each series into nodes under one root, and
 * SaveChartFile writes those bytes to disk. Loading has two phases. ReadChart first parses the
 * whole tree into the plain TChartData, TAxisData and TSeriesData structs and throws TDamaged on
 * any bad value. Only after that does ApplyChart clear and rebuild the chart, so a file that fails
 * to parse leaves the chart as it was. LoadChartFileBytes turns both TDamaged and the foundation's
 * Exception into one Exception with a message a user can read.
 */
#include "chart/ChartFile.h"

#include <cmath>
#include <cstring>
#include <optional>

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include "chart/ChartSeries.h"
#include "chart/TamberlyChart.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"
#include "foundation/xmlDocument.h"

namespace {

// ReadChart rejects a document whose root element has any other name, and that case is reported as
// "not a chart file" rather than as damage.
const QString kRootName = QStringLiteral("SorellChart");
// ReadChart accepts versions from 1 up to this value and rejects all others, including a file with
// no FormatVersion, which reads as 0.
constexpr int kFormatVersion = 1;

struct TKindName {
    TChartSeriesKind Kind;
    const char* Name;
};
// Both KindName and KindOf use this one table, so the name a kind is written under is the name it
// is read back from. A kind missing from the table is written as an empty name, which ReadSeries
// rejects as unknown.
constexpr TKindName kKindNames[] = {
    {srBar, "Bar"}, {srLine, "Line"}, {srFastLine, "FastLine"}, {srArea, "Area"}, {srPoint, "Point"},
};

QString KindName(TChartSeriesKind kind) {
    for (const auto& k : kKindNames)
        if (k.Kind == kind)
            return QString::fromLatin1(k.Name);
    return QString();
}

std::optional<TChartSeriesKind> KindOf(const QString& name) {
    for (const auto& k : kKindNames)
        if (name == QLatin1String(k.Name))
            return k.Kind;
    return std::nullopt;
}

// Seventeen significant digits in 'g' form are enough for every finite double to read back as the
// same value; 0.1, for example, is written as 0.10000000000000001.
QString Number(double value) {
    return QString::number(value, 'g', 17);
}

// ReadBool accepts exactly these two strings and nothing else.
QString Bool(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Doubles as little-endian IEEE 754 bytes in Base64: exact, and far smaller than one element
// per point for trends of millions of readings.
QString PackDoubles(const QVector<double>& values) {
    // Eight bytes per value, and each byte is overwritten, so the uninitialised buffer is filled
    // completely; three values give 24 bytes, which Base64 turns into 32 characters.
    QByteArray bytes(values.size() * 8, Qt::Uninitialized);
    for (qsizetype i = 0; i < values.size(); ++i)
        qToLittleEndian(values[i], bytes.data() + i * 8);
    return Base64Encode(bytes);
}

// ---- reading: everything is parsed and checked before the chart is touched ----

class TDamaged : public std::exception {
public:
    explicit TDamaged(QString detail)
        : Detail(std::move(detail)) {}
    // An empty Detail means the data is not a chart file at all. Otherwise Detail names what is
    // wrong, and LoadChartFileBytes picks its message from this.
    QString Detail;
};

// Accepts a null parent, so sections that may be absent can be read with the same call.
QString Text(TxmlNode* parent, const QString& name) {
    return TxmlNode::ValueOf(parent ? parent->NodeByName(name) : nullptr);
}

// A missing element gives the fallback. An element that is present but empty, not a number,
// infinite or NaN throws, so every number read in is finite.
double ReadNumber(TxmlNode* parent, const QString& name, double fallback) {
    TxmlNode* node = parent ? parent->NodeByName(name) : nullptr;
    if (!node)
        return fallback;
    bool ok = false;
    const double value = node->GetValue().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw TDamaged(QStringLiteral("%1 is not a number").arg(name));
    return value;
}

// toInt accepts only whole numbers, so a stored "1.5" is reported as damage and is not rounded.
int ReadInt(TxmlNode* parent, const QString& name, int fallback) {
    TxmlNode* node = parent ? parent->NodeByName(name) : nullptr;
    if (!node)
        return fallback;
    bool ok = false;
    const int value = node->GetValue().toInt(&ok);
    if (!ok)
        throw TDamaged(QStringLiteral("%1 is not a whole number").arg(name));
    return value;
}

// Only the exact strings "1" and "0" are accepted; "true" or "yes" throw.
bool ReadBool(TxmlNode* parent, const QString& name, bool fallback) {
    TxmlNode* node = parent ? parent->NodeByName(name) : nullptr;
    if (!node)
        return fallback;
    if (node->GetValue() == QLatin1String("1"))
        return true;
    if (node->GetValue() == QLatin1String("0"))
        return false;
    throw TDamaged(QStringLiteral("%1 is not 0 or 1").arg(name));
}

// Accepts the "#rrggbb" form that QColor::name() writes on saving; any text Qt cannot parse as a
// colour throws.
QColor ReadColor(TxmlNode* parent, const QString& name, const QColor& fallback) {
    TxmlNode* node = parent ? parent->NodeByName(name) : nullptr;
    if (!node)
        return fallback;
    const QColor color = QColor::fromString(node->GetValue());
    if (!color.isValid())
        throw TDamaged(QStringLiteral("%1 is not a colour").arg(name));
    return color;
}

// A byte count that is not a multiple of 8 (20 bytes, say) cannot hold whole doubles and is
// rejected. Each decoded value must also be finite, so a loaded series holds no NaN or infinite
// coordinate.
QVector<double> UnpackDoubles(TxmlNode* parent, const QString& name) {
    const QString text = Text(parent, name);
    const QByteArray bytes = Base64Decode(text);
    if (bytes.size() % 8 != 0)
        throw TDamaged(QStringLiteral("%1 does not hold whole numbers").arg(name));
    QVector<double> values(bytes.size() / 8);
    for (qsizetype i = 0; i < values.size(); ++i) {
        values[i] = qFromLittleEndian<double>(bytes.constData() + i * 8);
        if (!std::isfinite(values[i]))
            throw TDamaged(QStringLiteral("%1 holds a value that is not a number").arg(name));
    }
    return values;
}

// The defaults match the fallbacks in ReadAxis, so an axis missing from the file is automatic with
// a stored range of 0 to 1.
struct TAxisData {
    QString Title;
    bool Automatic = true;
    double Minimum = 0;
    double Maximum = 1;
    bool Logarithmic = false;
    bool DateTime = false;
    bool ExponentLabels = false;
};

// Holds everything ApplyChart needs to create one series, so reading touches no chart object; the
// bar-only fields keep these defaults for the other kinds.
struct TSeriesData {
    TChartSeriesKind Kind = srLine;
    QString Name;
    QString Title;
    QColor Color;
    bool Active = true;
    int Tag = 0;
    int LineWidth = 1;
    bool DateTimeX = false;
    bool Stairs = false;
    int StackGroup = 0;
    int MultiBar = mbNone;
    bool AutoBarSize = true;
    bool UseYOrigin = false;
    double YOrigin = 0;
    QVector<double> X;
    QVector<double> Y;
    QStringList Labels;
};

// Left and Bottom keep their defaults when the Axes section lacks that position.
struct TChartData {
    QString Title;
    QColor Background;
    bool Legend = false;
    TAxisData Left;
    TAxisData Bottom;
    bool MarkerVisible = false;
    double MarkerPosition = 0;
    QList<TSeriesData> Series;
};

// After the fields are read, consistency is checked: Minimum 5 with Maximum 2 throws. The
// logarithmic check applies only to a manual range, because ApplyAxis ignores the stored bounds of
// an automatic axis.
TAxisData ReadAxis(TxmlNode* node) {
    TAxisData axis;
    axis.Title = Text(node, QStringLiteral("Title"));
    axis.Automatic = ReadBool(node, QStringLiteral("Automatic"), true);
    axis.Minimum = ReadNumber(node, QStringLiteral("Minimum"), 0);
    axis.Maximum = ReadNumber(node, QStringLiteral("Maximum"), 1);
    axis.Logarithmic = ReadBool(node, QStringLiteral("Logarithmic"), false);
    axis.DateTime = ReadBool(node, QStringLiteral("DateTime"), false);
    axis.ExponentLabels = ReadBool(node, QStringLiteral("ExponentLabels"), false);
    if (axis.Minimum > axis.Maximum)
        throw TDamaged(QStringLiteral("an axis minimum lies above its maximum"));
    if (axis.Logarithmic && !axis.Automatic && axis.Minimum <= 0)
        throw TDamaged(QStringLiteral("a logarithmic axis starts at or below zero"));
    return axis;
}

// Kind is required and must be in kKindNames. LineWidth must be 0 to 100 inclusive, MultiBar must
// lie between mbNone and mbStacked, X and Y must have the same length, and there may be fewer
// labels than points but not more.
TSeriesData ReadSeries(TxmlNode* node) {
    TSeriesData s;
    const auto kind = KindOf(Text(node, QStringLiteral("Kind")));
    if (!kind)
        throw TDamaged(QStringLiteral("a series of unknown kind"));
    s.Kind = *kind;
    s.Name = Text(node, QStringLiteral("Name"));
    s.Title = Text(node, QStringLiteral("Title"));
    s.Color = ReadColor(node, QStringLiteral("Color"), Qt::black);
    s.Active = ReadBool(node, QStringLiteral("Active"), true);
    s.Tag = ReadInt(node, QStringLiteral("Tag"), 0);
    s.LineWidth = ReadInt(node, QStringLiteral("LineWidth"), 1);
    if (s.LineWidth < 0 || s.LineWidth > 100)
        throw TDamaged(QStringLiteral("a line width out of range"));
    s.DateTimeX = ReadBool(node, QStringLiteral("DateTimeX"), false);
    s.Stairs = ReadBool(node, QStringLiteral("Stairs"), false);
    s.StackGroup = ReadInt(node, QStringLiteral("StackGroup"), 0);
    s.MultiBar = ReadInt(node, QStringLiteral("MultiBar"), mbNone);
    if (s.MultiBar < mbNone || s.MultiBar > mbStacked)
        throw TDamaged(QStringLiteral("an unknown bar arrangement"));
    s.AutoBarSize = ReadBool(node, QStringLiteral("AutoBarSize"), true);
    s.UseYOrigin = ReadBool(node, QStringLiteral("UseYOrigin"), false);
    s.YOrigin = ReadNumber(node, QStringLiteral("YOrigin"), 0);
    s.X = UnpackDoubles(node, QStringLiteral("X"));
    s.Y = UnpackDoubles(node, QStringLiteral("Y"));
    if (s.X.size() != s.Y.size())
        throw TDamaged(QStringLiteral("a series with more x than y values or the reverse"));
    // Every child of Labels counts as a label whatever its element name, in file order.
    if (TxmlNode* labels = node->NodeByName(QStringLiteral("Labels"))) {
        for (int i = 0; i < labels->Count(); ++i)
            s.Labels.append(labels->GetItem(i)->GetValue());
        if (s.Labels.size() > s.X.size())
            throw TDamaged(QStringLiteral("a series with more labels than points"));
    }
    return s;
}

TChartData ReadChart(TxmlNode* root) {
    // A missing or foreign root throws with an empty detail, which the caller reports as "not a
    // chart file".
    if (!root || root->Name != kRootName)
        throw TDamaged(QString());
    const int version = ReadInt(root, QStringLiteral("FormatVersion"), 0);
    if (version < 1 || version > kFormatVersion)
        throw TDamaged(QStringLiteral("format version %1 is not known").arg(version));
    TChartData chart;
    chart.Title = Text(root, QStringLiteral("Title"));
    chart.Background = ReadColor(root, QStringLiteral("Background"), Qt::white);
    chart.Legend = ReadBool(root, QStringLiteral("Legend"), false);
    if (TxmlNode* axes = root->NodeByName(QStringLiteral("Axes"))) {
        for (int i = 0; i < axes->Count(); ++i) {
            TxmlNode* axis = axes->GetItem(i);
            // Positions other than Left and Bottom are skipped. If a position appears twice, the
            // later element wins.
            const QString position = Text(axis, QStringLiteral("Position"));
            if (position == QLatin1String("Left"))
                chart.Left = ReadAxis(axis);
            else if (position == QLatin1String("Bottom"))
                chart.Bottom = ReadAxis(axis);
        }
    }
    if (TxmlNode* marker = root->NodeByName(QStringLiteral("Marker"))) {
        chart.MarkerVisible = ReadBool(marker, QStringLiteral("Visible"), false);
        chart.MarkerPosition = ReadNumber(marker, QStringLiteral("Position"), 0);
    }
    if (TxmlNode* list = root->NodeByName(QStringLiteral("SeriesList"))) {
        // Series are kept in file order, and ApplyChart creates them in that order.
        for (int i = 0; i < list->Count(); ++i)
            chart.Series.append(ReadSeries(list->GetItem(i)));
    }
    return chart;
}

// An automatic axis ignores the stored Minimum and Maximum; a manual one gets them through
// SetAxisMinMax.
void ApplyAxis(TTamberlyChart& chart, QCPAxis* axis, const TAxisData& data) {
    axis->setLabel(data.Title);
    if (data.Automatic)
        chart.SetAxisAutomatic(axis, true);
    else
        chart.SetAxisMinMax(axis, data.Minimum, data.Maximum);
}

// Runs only once the whole file has parsed. It first removes every series, so afterwards the chart
// holds just the file's series. The scale settings (logarithmic, exponent labels, date-time) are
// applied before ApplyAxis sets the ranges.
void ApplyChart(TTamberlyChart& chart, const TChartData& data) {
    chart.RemoveAllSeries();
    chart.SetTitle(data.Title);
    chart.SetColor(data.Background);
    chart.SetLegendVisible(data.Legend);
    chart.SetLeftAxisLogarithmic(data.Left.Logarithmic);
    chart.SetLeftAxisExponentLabels(data.Left.ExponentLabels);
    chart.SetBottomAxisDateTime(data.Bottom.DateTime);
    ApplyAxis(chart, chart.LeftAxis(), data.Left);
    ApplyAxis(chart, chart.BottomAxis(), data.Bottom);
    chart.SetMarkerPosition(data.MarkerPosition);
    chart.SetMarkerVisible(data.MarkerVisible);
    chart.UserZoomed = false;
    for (const TSeriesData& s : data.Series) {
        TChartSeries* series = nullptr;
        switch (s.Kind) {
        // Bar-specific settings come before the shared ones; SetPoints later recomputes the width
        // from the new keys when AutoBarSize is on.
        case srBar: {
            TBarSeries* bars = chart.CreateBarSeries(s.Title);
            bars->SetAutoBarSize(s.AutoBarSize);
            bars->SetUseYOrigin(s.UseYOrigin);
            bars->SetYOrigin(s.YOrigin);
            bars->SetMultiBar(static_cast<TMultiBar>(s.MultiBar));
            bars->SetStackGroup(s.StackGroup);
            series = bars;
            break;
        }
        case srLine:
            series = chart.CreateLineSeries(s.Title);
            break;
        case srFastLine:
            series = chart.CreateFastLineSeries(s.Title);
            break;
        case srArea:
            series = chart.CreateAreaSeries(s.Title);
            break;
        case srPoint:
            series = chart.CreatePointSeries(s.Title);
            break;
        }
        // Stairs applies only to line, fast-line, area and point series, which are TGraphSeries;
        // bars skip it.
        if (auto* graph = dynamic_cast<TGraphSeries*>(series))
            graph->SetStairs(s.Stairs);
        // The stored name is given only when no object under the chart already has it; otherwise
        // the series keeps the name it was created with.
        if (!s.Name.isEmpty() && !chart.findChild<QObject*>(s.Name))
            series->SetName(s.Name);
        series->SetColor(s.Color);
        series->SetLineWidth(s.LineWidth);
        series->SetActive(s.Active);
        series->SetTag(s.Tag);
        series->SetDateTimeX(s.DateTimeX);
        // Points and then labels are set last, after the style, so the labels line up with the
        // points by index.
        series->SetPoints(s.X, s.Y);
        series->SetLabels(s.Labels);
    }
}

// The current visible range is written even for an automatic axis. DateTime is written only for
// the bottom axis and ExponentLabels only for the left one, matching what ApplyChart reads from
// each.
void WriteAxis(TxmlNode* axes, const QString& position, TTamberlyChart& chart, QCPAxis* axis) {
    TxmlNode* node = axes->CreateSubNode(QStringLiteral("Axis"));
    node->Write(QStringLiteral("Position"), position);
    node->Write(QStringLiteral("Title"), axis->label());
    node->Write(QStringLiteral("Automatic"), Bool(chart.AxisAutomatic(axis)));
    node->Write(QStringLiteral("Minimum"), Number(axis->range().lower));
    node->Write(QStringLiteral("Maximum"), Number(axis->range().upper));
    node->Write(QStringLiteral("Logarithmic"), Bool(axis->scaleType() == QCPAxis::stLogarithmic));
    if (axis == chart.BottomAxis())
        node->Write(QStringLiteral("DateTime"), Bool(chart.BottomAxisDateTime()));
    if (axis == chart.LeftAxis())
        node->Write(QStringLiteral("ExponentLabels"), Bool(chart.LeftAxisExponentLabels()));
}

// Kind-specific fields are written only when the series has that type. The points are copied one
// by one through XValue and YValue, then packed as two Base64 arrays of equal length, which
// ReadSeries requires.
void WriteSeries(TxmlNode* list, TChartSeries* s) {
    TxmlNode* node = list->CreateSubNode(QStringLiteral("Series"));
    node->Write(QStringLiteral("Kind"), KindName(s->Kind()));
    node->Write(QStringLiteral("Name"), s->Name());
    node->Write(QStringLiteral("Title"), s->Title());
    node->Write(QStringLiteral("Color"), s->Color().name());
    node->Write(QStringLiteral("Active"), Bool(s->Active()));
    node->Write(QStringLiteral("Tag"), QString::number(s->Tag()));
    node->Write(QStringLiteral("LineWidth"), QString::number(s->LineWidth()));
    node->Write(QStringLiteral("DateTimeX"), Bool(s->DateTimeX()));
    if (auto* graph = dynamic_cast<TGraphSeries*>(s))
        node->Write(QStringLiteral("Stairs"), Bool(graph->Stairs()));
    if (auto* bars = dynamic_cast<TBarSeries*>(s)) {
        node->Write(QStringLiteral("StackGroup"), QString::number(bars->StackGroup()));
        node->Write(QStringLiteral("MultiBar"), QString::number(bars->MultiBar()));
        node->Write(QStringLiteral("AutoBarSize"), Bool(bars->AutoBarSize()));
        node->Write(QStringLiteral("UseYOrigin"), Bool(bars->UseYOrigin()));
        node->Write(QStringLiteral("YOrigin"), Number(bars->YOrigin()));
    }
    QVector<double> x(s->Count());
    QVector<double> y(s->Count());
    for (int i = 0; i < s->Count(); ++i) {
        x[i] = s->XValue(i);
        y[i] = s->YValue(i);
    }
    node->Write(QStringLiteral("Count"), QString::number(s->Count()));
    node->Write(QStringLiteral("X"), PackDoubles(x));
    node->Write(QStringLiteral("Y"), PackDoubles(y));
    // An empty label list writes no Labels element, and on reading that gives no labels.
    if (!s->Labels().isEmpty()) {
        TxmlNode* labels = node->CreateSubNode(QStringLiteral("Labels"));
        for (const QString& label : s->Labels())
            labels->CreateSubNode(QStringLiteral("Label"), label);
    }
}

}  // namespace

// The order of sections here does not matter to ReadChart, which looks each one up by name. A null
// entry from Series(i) is skipped.
QByteArray ChartFileBytes(TTamberlyChart& Chart) {
    TxmlDocument document;
    TxmlNode* root = document.Root();
    root->Name = kRootName;
    root->Write(QStringLiteral("FormatVersion"), QString::number(kFormatVersion));
    root->Write(QStringLiteral("Title"), Chart.Title());
    root->Write(QStringLiteral("Background"), Chart.Color().name());
    root->Write(QStringLiteral("Legend"), Bool(Chart.LegendVisible()));
    TxmlNode* axes = root->CreateSubNode(QStringLiteral("Axes"));
    WriteAxis(axes, QStringLiteral("Left"), Chart, Chart.LeftAxis());
    WriteAxis(axes, QStringLiteral("Bottom"), Chart, Chart.BottomAxis());
    TxmlNode* marker = root->CreateSubNode(QStringLiteral("Marker"));
    marker->Write(QStringLiteral("Visible"), Bool(Chart.MarkerVisible()));
    marker->Write(QStringLiteral("Position"), Number(Chart.MarkerPosition()));
    TxmlNode* list = root->CreateSubNode(QStringLiteral("SeriesList"));
    for (int i = 0; i < Chart.SeriesCount(); ++i) {
        if (TChartSeries* s = Chart.Series(i))
            WriteSeries(list, s);
    }
    return document.SaveToBytes(true);
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so failing to open,
// a short write or a failed commit throws and leaves any earlier file in place.
void SaveChartFile(TTamberlyChart& Chart, const QString& FileName) {
    const QByteArray bytes = ChartFileBytes(Chart);
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(
            QStringLiteral("Unable to write the chart file %1: %2").arg(FileName, file.errorString()));
}

void LoadChartFileBytes(TTamberlyChart& Chart, const QByteArray& Bytes, const QString& FileName) {
    // The name used in messages: "The data" when bytes are loaded without a file name.
    const QString shown = FileName.isEmpty() ? QStringLiteral("The data") : FileName;
    TChartData data;
    try {
        TxmlDocument document;
        document.LoadFromBytes(Bytes, true);
        data = ReadChart(document.Root());
    } catch (const TDamaged& damaged) {
        if (damaged.Detail.isEmpty())
            throw Exception(QStringLiteral("%1 is not a chart file").arg(shown));
        throw Exception(QStringLiteral("The chart file %1 is damaged: %2").arg(shown, damaged.Detail));
    } catch (const Exception& error) {
        throw Exception(
            QStringLiteral("%1 is not a chart file or is damaged: %2").arg(shown, error.Message()));
    }
    // Outside the try, so this is reached only after a successful parse, and errors raised while
    // applying are passed on unchanged.
    ApplyChart(Chart, data);
}

void LoadChartFile(TTamberlyChart& Chart, const QString& FileName) {
    QFile file(FileName);
    // An open failure is reported separately, before any parsing.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Unable to open the chart file %1: %2").arg(FileName, file.errorString()));
    LoadChartFileBytes(Chart, file.readAll(), FileName);
}
