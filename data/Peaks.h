// Readings and the peak list every scan is made of: the ordered (mass or time, intensity) pairs,
// the searches the virtual instrument and the alignment rely on, the kind detection, the CSV
// reading and writing, and the link to the chart series the list last drew into.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include "foundation/AdvancedList.h"
#include "foundation/kzTypes.h"

class TxmlNode;
class TPeaks;

// One reading: a mass in amu, or a date-time value for the time kinds, and its intensity.
class TPeak : public TkzObject {
public:
    TPeak() = default;
    TPeak(double Mass, double Intensity)
        : FIntensity(Intensity)
        , FMass(Mass) {}

    double Intensity() const { return FIntensity; }
    void SetIntensity(double Value) { FIntensity = Value; }
    double Mass() const { return FMass; }
    void SetMass(double Value) { FMass = Value; }
    // A free marker; not stored in files.
    qint32 Tag() const { return FTag; }
    void SetTag(qint32 Value) { FTag = Value; }

    void Assign(const TkzObject* Source) override;

private:
    double FIntensity = 0;
    double FMass = 0;
    qint32 FTag = 0;
};

// The chart side of a list's series. The chart library derives it: the observer watches the
// series in its chart, keeps it reserved for this list, and calls SeriesRemoved when the chart
// destroys the series. A list creates its observer through the installed factory on the first
// SetChartSeries; with no factory installed (headless use) it has none.
class TPeaksSeriesObserver {
public:
    explicit TPeaksSeriesObserver(TPeaks& Peaks)
        : FPeaks(Peaks) {}
    virtual ~TPeaksSeriesObserver() = default;
    TPeaksSeriesObserver(const TPeaksSeriesObserver&) = delete;
    TPeaksSeriesObserver& operator=(const TPeaksSeriesObserver&) = delete;

    TPeaks& Peaks() const { return FPeaks; }
    // Watches `Series` from now on, releasing the one watched before; nullptr watches nothing.
    virtual void SetSeries(QObject* Series) = 0;

protected:
    // The watched series is gone: the list forgets it.
    void SeriesRemoved();

private:
    TPeaks& FPeaks;
};

using TPeaksSeriesObserverFactory = std::function<std::unique_ptr<TPeaksSeriesObserver>(TPeaks& Peaks)>;
// Installed once by the chart library; an empty function removes it.
void SetPeaksSeriesObserverFactory(TPeaksSeriesObserverFactory Factory);

// The list of readings, in the order they were added; every producer adds them in ascending mass
// (or time) order and the searches rely on it. Owns its readings when DisposeOnDelete. The
// readings are far too many for the register of live items: safe mode is off. Drawing a list is
// the chart library's: it reads the readings, Title and UseAreaSeries, and records the series it
// drew into with SetChartSeries.
class TPeaks : public TAdvancedListOf<TPeak> {
public:
    explicit TPeaks(bool DisposeOnDelete = true);
    ~TPeaks() override;

    // The caption: FTitle here; a scan builds one when it has none.
    QString Title() const { return GetTitle(); }
    void SetTitle(const QString& Value) { FTitle = Value; }
    virtual QString GetTitle() const;

    TStudyKind Kind() const { return FKind; }
    void SetKind(TStudyKind Value) { FKind = Value; }

    // Sum of the intensities, as GetTotal last found it.
    double Total = 0;
    // Noise level of the scan; 0 = not determined.
    double Noise = 0;
    // Saturation level of the acquisition; 0 = none.
    double Saturation = 0;
    // As FindWeightLimits last found them.
    double MinMass = 0;
    double MaxMass = 0;
    // The instrument settings used for the acquisition, as an XML text.
    QString sxmlUsedConnectorSettings;
    // A continuous scan is drawn as a filled area instead of a line.
    bool UseAreaSeries = false;

    // Appends a new reading, without the nil and duplicate checks of the list, and returns it.
    TPeak* Add(double Mass, double Intensity);
    TPeak* GetItem(int index) const { return Items(index); }

    // The first reading whose mass differs from Mass by less than 0.001, or nil.
    TPeak* PeakForMass(double Mass) const;
    // The index of the reading nearest to Mass within MaxOffset, or -1. Starts at the index
    // interpolated from the mass range and walks only locally, so on evenly spaced readings it
    // touches a handful of them.
    int ClosestPeakIndexForMass(double Mass, double MaxOffset) const;
    TPeak* ClosestPeakForMass(double Mass, double MaxOffset) const;
    // The apex of the peak next to Mass (nearest reading within 0.25, then uphill), or nil.
    TPeak* PeakCenter(double Mass) const;
    // The first reading of greatest intensity among those below Limit, or nil. Pass the largest
    // double for no limit.
    TPeak* MaxPeak(double Limit) const;
    // Total := the sum of all intensities.
    double GetTotal();
    // MinMass := the least mass (from 2147483647.0), MaxMass := the greatest (from 0).
    void FindWeightLimits();
    // Sets Kind from the first two masses, only while it is skUnknown.
    void AutoDetectKind();

    // Reads "mass<list separator>intensity" lines in the local format, replacing the readings;
    // then detects the kind and the mass limits. An unparsable number raises "LocalStrToFloat
    // failed for <text>..." and leaves the readings parsed before it. A missing file reads as
    // an empty one.
    void LoadFromCSV(const QString& FileName);
    void LoadFromCSVString(const QString& Text);
    // "\"mass\"<separator>\"intensity\"": the mass with three decimals (a date-time text for the
    // time kinds) and the intensity in the general form, in the local format when
    // UseLocalSettings, else in the transport format.
    QString csvLine(int index, bool UseLocalSettings) const;
    // One csvLine per reading, CR LF after each, in Latin-1. The old file is replaced only once
    // the new one is complete.
    void SaveToCSV(const QString& FileName, bool UseLocalSettings = true) const;

    // A reading is an element Peak with Mass ("%0.2f", "%0.8f" for skTrends) and Intensity
    // ("%0.8e"); reading accepts Time (a transport date-time text) in place of Mass.
    void LoadItem(TxmlNode* node) override;
    void SaveItem(TxmlNode* node, int index) override;
    void LoadFooter(TxmlNode* node) override;

    // The series this list last drew into; nil again once the chart destroys it.
    QObject* ChartSeries() const { return FChartSeries.data(); }
    void SetChartSeries(QObject* Value);
    TPeaksSeriesObserver* SeriesObserver() const { return FSeriesObserver.get(); }

protected:
    QString FTitle;
    TStudyKind FKind = skUnknown;

private:
    friend class TPeaksSeriesObserver;

    QPointer<QObject> FChartSeries;
    std::unique_ptr<TPeaksSeriesObserver> FSeriesObserver;
};
