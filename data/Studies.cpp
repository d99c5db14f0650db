/*
 * Implements scans and studies on top of the peak list. A scanned data item adds instrument state,
 * free texts, two gas lists and a composition, all written and read through header and footer
 * hooks that save and load the same sub-element names. A study is a list of scans that gives each
 * scan it adds its own title, date and kind. While saving or loading, it reports progress per scan
 * and skips scans not marked for export.
 */
#include "data/Studies.h"

#include "data/StudyProgress.h"
#include "foundation/DateTimeText.h"
#include "foundation/FormatSettings.h"
#include "foundation/NumberFormats.h"
#include "foundation/xmlDocument.h"

// StoreRecord and RestoreRecord walk TScanSettings by this text, so its entries follow the
// struct's members in order.
const QString kScanSettingsLayout = QStringLiteral(
    "dDateTime,iEffectiveGain,iMassSettlingTime,iGainSettlingTime,iGain,iSampleRate,idspGain,idspDecimation,"
    "dSEMVoltage,lSEM,lAutoRange,bUnits");

namespace {

// A kind read from a file: an ordinal outside the enumeration (a damaged file) is skUnknown.
TStudyKind StudyKindOf(int ordinal) {
    // Only ordinals from skUnknown to skReadings pass unchanged; for example 99 or -1 becomes
    // skUnknown.
    return ordinal >= skUnknown && ordinal <= skReadings ? static_cast<TStudyKind>(ordinal) : skUnknown;
}

}  // namespace

// ---- TScannedData ----

TScannedData::TScannedData(TGasses* AGlobalLib, bool DisposeOnDelete)
    : TPeaks(DisposeOnDelete)
    , FExcludedGasses(std::make_unique<TGasses>(false, AGlobalLib))
    , FAssumedGasses(std::make_unique<TGasses>(false, AGlobalLib))
    , FComposition(std::make_unique<TGassesComposition>(AGlobalLib)) {
    FTitle = QStringLiteral("Scanned Data");
    // The two gas lists save into the same footer node, so these sub-list names keep them apart.
    FAssumedGasses->xmlSubListName = QStringLiteral("Assumed");
    FExcludedGasses->xmlSubListName = QStringLiteral("Excluded");
}

TScannedData::~TScannedData() = default;

QString TScannedData::GetTitle() const {
    if (!FTitle.isEmpty())
        return FTitle;
    // A zero date-time is the default of TScanSettings, so it counts as no acquisition date.
    if (ScanSettings.DateTime > 0)
        return DateTimeToStr(ScanSettings.DateTime, LocalFormat());
    return QStringLiteral("Untitled");
}

void TScannedData::SaveHeader(TxmlNode* node) {
    node->Write(QStringLiteral("Title"), GetTitle());
    node->StoreRecord(&ScanSettings, kScanSettingsLayout, sizeof(TScanSettings), true);
    node->WriteInt(QStringLiteral("Kind"), FKind);
    node->WriteDouble(QStringLiteral("Temperature"), Temperature);
    node->WriteDouble(QStringLiteral("Noise"), Noise);
    node->WriteDouble(QStringLiteral("Saturation"), Saturation);
    node->Write(QStringLiteral("InstrumentSerial"), InstrumentSerial);
    node->Write(QStringLiteral("QuadSerial"), QuadSerial);
    // The connector settings element is written only when there is text to store.
    if (!sxmlUsedConnectorSettings.isEmpty())
        node->Write(QStringLiteral("ScanSettingsXML"), sxmlUsedConnectorSettings);
    node->Write(QStringLiteral("Location"), Location);
    node->Write(QStringLiteral("Coordinates"), Coordinates);
    node->Write(QStringLiteral("Notes"), Notes);
    node->WriteDouble(QStringLiteral("Pressure"), Pressure);
}

void TScannedData::LoadHeader(TxmlNode* node) {
    FTitle = node->SubNodeValue(QStringLiteral("Title"));
    node->RestoreRecord(&ScanSettings, kScanSettingsLayout, sizeof(TScanSettings), true);
    // The kind is read through StudyKindOf so that a damaged ordinal cannot become an invalid
    // enumeration value.
    FKind = StudyKindOf(node->SubNodeIntValue(QStringLiteral("Kind")));
    Temperature = node->SubNodeDoubleValue(QStringLiteral("Temperature"));
    Noise = node->SubNodeDoubleValue(QStringLiteral("Noise"));
    Saturation = node->SubNodeDoubleValue(QStringLiteral("Saturation"));
    InstrumentSerial = node->SubNodeValue(QStringLiteral("InstrumentSerial"));
    QuadSerial = node->SubNodeValue(QStringLiteral("QuadSerial"));
    sxmlUsedConnectorSettings = node->SubNodeValue(QStringLiteral("ScanSettingsXML"));
    Notes = node->SubNodeValue(QStringLiteral("Notes"));
    Pressure = node->SubNodeDoubleValue(QStringLiteral("Pressure"));
    Location = node->SubNodeValue(QStringLiteral("Location"));
    Coordinates = node->SubNodeValue(QStringLiteral("Coordinates"));
}

void TScannedData::SaveFooter(TxmlNode* node) {
    FAssumedGasses->Save(node);
    FExcludedGasses->Save(node);
    // The composition gets its own child node; LoadFooter reads it only when that node is present.
    FComposition->Save(node->NodeByName(QStringLiteral("Composition"), true));
}

void TScannedData::LoadFooter(TxmlNode* node) {
    // The base peak list's footer is read first, then the carried gas lists.
    TPeaks::LoadFooter(node);
    FAssumedGasses->Load(node);
    FExcludedGasses->Load(node);
    if (TxmlNode* composition = node->NodeByName(QStringLiteral("Composition")))
        FComposition->Load(composition);
}

// ---- TScans ----

TScans::TScans(bool DisposeOnDelete)
    : TAdvancedListOf<TScannedData>(DisposeOnDelete) {
    xmlSubListName = QStringLiteral("Scans");
    xmlItemName = QStringLiteral("Scan");
}

TScannedData* TScans::AddScan() {
    // A nullptr library makes the gas lists resolve names in the process-wide library.
    auto* scan = new TScannedData(nullptr, true);
    Add(scan);
    return scan;
}

// ---- TStudy ----

TStudy::TStudy()
    : TScans(true)
    , GlobalLib(&GasLibrary()) {}

TStudy::~TStudy() = default;

TScannedData* TStudy::AddScan() {
    auto* scan = new TScannedData(GlobalLib, true);
    // The scan is stamped before Add, so from the moment it joins the list it carries the study's
    // title, date and kind.
    scan->SetTitle(FTitle);
    scan->ScanSettings.DateTime = FDateTime;
    scan->SetKind(FKind);
    Add(scan);
    return scan;
}

void TStudy::Clear() {
    TScans::Clear();
    Owner.clear();
    Origin.clear();
    FTitle.clear();
    FKind = skUnknown;
}

QString TStudy::GetItemText(int index, int /*field*/) const {
    return Items(index)->Title();
}

// For example, tag 257 in an skAnalogue study gives 260, and any tag other than 257 comes back
// unchanged.
int TStudy::PlotTag(int tag) const {
    if (tag != 257)
        return tag;
    if (FKind == skAnalogue)
        return 260;
    if (FKind == skTrends || FKind == skLibraryTrends)
        return 768;
    return tag;
}

bool TStudy::PlotsLabelledBars() const {
    return FKind == skMIM || FKind == skLibraryTrends;
}

void TStudy::SaveHeader(TxmlNode* node) {
    node->Write(QStringLiteral("Title"), FTitle);
    node->Write(QStringLiteral("Date_time"), DateTimeToLogText(FDateTime));
    node->Write(QStringLiteral("Originator"), UserFullName);
    if (!Notes.isEmpty())
        node->Write(QStringLiteral("Notes"), Notes);
    node->WriteInt(QStringLiteral("Kind"), FKind);
}

void TStudy::LoadHeader(TxmlNode* node) {
    FTitle = node->SubNodeValue(QStringLiteral("Title"));
    UserFullName = node->SubNodeValue(QStringLiteral("Originator"));
    Notes = node->SubNodeValue(QStringLiteral("Notes"));
    FDateTime = LogTextToDateTime(node->SubNodeValue(QStringLiteral("Date_time")));
    FKind = StudyKindOf(node->SubNodeIntValue(QStringLiteral("Kind")));
}

void TStudy::SaveItem(TxmlNode* node, int index) {
    TScannedData* scan = Items(index);
    // Unmarked scans write nothing here, and their element stays empty.
    if (!scan->MarkedForExport)
        return;
    studyprogress::ScanExported(index, Count());
    scan->Save(node);
}

void TStudy::LoadItem(TxmlNode* node) {
    TScannedData* scan = AddScan();
    scan->Load(node);
    // The total is the number of sibling scan elements under the parent. Without a parent it falls
    // back to Count, which shows the scan as the last one.
    studyprogress::ScanImported(Count(), node->Parent() != nullptr ? node->Parent()->Count() : Count());
}
