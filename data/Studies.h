// Scans and studies: one acquired scan with its instrument state and carried gas lists, the list
// of scans, and the study each scan window fills, saves (study file or CSV) and loads.
#pragma once

#include <memory>

#include <QString>

#include "data/Gasses.h"
#include "data/Peaks.h"
#include "foundation/DateTime.h"

// The instrument state of one acquisition. Stored field by field under these names with the
// layout below, so the members keep this order and these types.
struct TScanSettings {
    TDateTime DateTime = 0;  // start of the acquisition
    qint32 EffectiveGain = 0;
    qint32 MassSettlingTime = 0;
    qint32 GainSettlingTime = 0;
    qint32 intGain = 0;  // stored as "Gain"
    qint32 SampleRate = 0;
    qint32 dspGain = 0;
    qint32 dspDecimation = 0;
    double SEMVoltage = 0;
    bool SEM = false;  // electron multiplier in use
    bool AutoRange = false;
    // The ordinal of the client's units enumeration (TVexoUnits); the data library sits below
    // the client and keeps the byte the files store.
    quint8 Units = 0;
};

// The layout text of TScanSettings for StoreRecord and RestoreRecord.
extern const QString kScanSettingsLayout;

// One scan: its readings and what is known about their acquisition.
class TScannedData : public TPeaks {
public:
    // An empty scan titled "Scanned Data", marked for export. The gas lists resolve names in
    // AGlobalLib, or in the process-wide library when it is nullptr; so does the composition.
    explicit TScannedData(TGasses* AGlobalLib = nullptr, bool DisposeOnDelete = true);
    ~TScannedData() override;

    // FTitle; without one the acquisition's local date-time text; without that "Untitled".
    QString GetTitle() const override;

    TGasses* ExcludedGasses() const { return FExcludedGasses.get(); }
    TGasses* AssumedGasses() const { return FAssumedGasses.get(); }
    TGassesComposition* Composition() const { return FComposition.get(); }

    double Pressure = 0;
    double Temperature = 0;
    QString Notes;
    QString Location;
    QString Coordinates;
    QString InstrumentSerial;
    QString QuadSerial;
    // Only marked scans are written to study files and CSV exports.
    bool MarkedForExport = true;
    TScanSettings ScanSettings;

    // Peak-shape analysis, from the readings alone.
    // The full base width of the peak next to Mass, or 0: no reading within 1 amu, a reading
    // at either end of the list, an apex more than 0.3 above Mass, or (with Saturation > 0) a
    // foot at or above Saturation.
    double PeakWidth(double Mass, double Saturation) const;
    // 0.5 < PeakWidth < 4.
    bool ValidPeakWidth(double Mass, double Saturation) const;
    // Whether the apex next to Mass has an equal neighbour (a clipped, saturated apex). Lists of
    // fewer than 10 readings are never flat-topped.
    bool IsFlatTopped(double Mass) const;
    // The reading of greatest intensity below Limit at an integer mass whose peak has a valid
    // width and no flat top; nil if none.
    TPeak* MaxValidPeak(double Limit) const;

    void SaveHeader(TxmlNode* node) override;
    void LoadHeader(TxmlNode* node) override;
    void SaveFooter(TxmlNode* node) override;
    void LoadFooter(TxmlNode* node) override;

private:
    std::unique_ptr<TGasses> FExcludedGasses;
    std::unique_ptr<TGasses> FAssumedGasses;
    std::unique_ptr<TGassesComposition> FComposition;
};

// A list of scans; owns them.
class TScans : public TAdvancedListOf<TScannedData> {
public:
    explicit TScans(bool DisposeOnDelete = true);

    // Creates a scan with no gas library of its own, appends it and returns it.
    virtual TScannedData* AddScan();
    TScannedData* GetItem(int index) const { return Items(index); }
};

// A study: the scans of one window, with a title, a date and a kind given to each scan added.
class TStudy : public TScans {
public:
    TStudy();
    ~TStudy() override;

    TDateTime DateTime() const { return FDateTime; }
    void SetDateTime(TDateTime Value) { FDateTime = Value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    TStudyKind Kind() const { return FKind; }
    void SetKind(TStudyKind Value) { FKind = Value; }

    // The originator; stored as "Originator".
    QString UserFullName;
    QString Notes;
    // Free texts, cleared by Clear and not stored.
    QString Owner;
    QString Origin;
    // The process-wide gas library; not owned.
    TGasses* GlobalLib;

    // A scan resolving gases in GlobalLib, with the study's title, date (as its acquisition
    // date) and kind.
    TScannedData* AddScan() override;
    // Removes all scans and clears Owner, Origin and Title; Kind := skUnknown. The date, the
    // originator and the notes stay.
    void Clear() override;
    // The caption of scan `index`: its title.
    QString GetItemText(int index, int field) const override;

    // Drawing: at most this many scans are drawn, in order.
    static constexpr int kMaxPlottedScans = 20;
    // The series tag a study of this kind draws with when asked for `tag`: the histogram tag 257
    // becomes 260 (line or area) for skAnalogue and 768 (line against time) for the trend kinds.
    int PlotTag(int tag) const;
    // Whether each scan is drawn as labelled bars (skMIM, skLibraryTrends).
    bool PlotsLabelledBars() const;

    // The study file: with Compressed, the compressed form written element by element through a
    // temporary file that replaces FileName only when complete; read element by element as well.
    // Without, the indented text form through the element tree.
    void SaveToXMLFile(const QString& FileName, bool Compressed = false) override;
    // Clears the study; a missing file leaves it empty without error. A damaged file raises the
    // document reader's error and leaves the scans read before the damage.
    void LoadFromXMLFile(const QString& FileName, bool Compressed = false) override;

    // Writes every marked scan's readings as CSV lines (a title line before each scan when the
    // study holds more than one), in the local format when UseLocalSettings. Leaves each
    // exported scan with the study's kind. Raises "Unable to open file\r\r%s\r\r%s".
    void ExportCSV(const QString& FileName, bool UseLocalSettings);

    void SaveHeader(TxmlNode* node) override;
    void LoadHeader(TxmlNode* node) override;
    void SaveItem(TxmlNode* node, int index) override;
    void LoadItem(TxmlNode* node) override;

private:
    TDateTime FDateTime = 0;
    QString FTitle;
    TStudyKind FKind = skUnknown;
};
