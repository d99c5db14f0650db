/*
 * Builds a recovery offer over the folder's store and opens each study the user chooses to open in
 * the main window's import window; the offer's result is returned unchanged.
 */
#include "app/RecoveryStart.h"

#include "app/ImportForm.h"
#include "app/MainForm.h"
#include "app/acquisition/RecoveryOffer.h"

int OfferRecoveredStudies(TformMain& Main, const QString& Folder) {
    TRecoveryStore store(Folder);
    TRecoveryOffer offer(store);
    offer.OpenStudy = [&Main](const QString& FileName) {
        // Without an import window the chosen study is not opened.
        if (TformImport* import = Main.ImportWindow())
            import->Import(FileName);
    };
    return offer.Run();
}

int OfferRecoveredStudies(TformMain& Main) {
    return OfferRecoveredStudies(Main, RecoveryFolder());
}
