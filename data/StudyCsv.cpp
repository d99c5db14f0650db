// The CSV export of a study, for spreadsheets: the user's list separator and number format.
#include "data/CsvText.h"
#include "data/Studies.h"

void TStudy::ExportCSV(const QString& FileName, bool UseLocalSettings) {
    csvtext::TCsvFile file(FileName);
    const bool titled = Count() > 1;
    for (int i = 0; i < Count(); ++i) {
        TScannedData* scan = GetItem(i);
        if (!scan->MarkedForExport)
            continue;
        if (titled)
            file.WriteLine(scan->Title());
        scan->SetKind(FKind);
        for (int j = 0; j < scan->Count(); ++j)
            file.WriteLine(scan->csvLine(j, UseLocalSettings));
    }
    file.Commit();
}
