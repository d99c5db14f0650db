/*
 * Asks, at start-up, what to do with each copy a crashed run left behind. Run walks the store's
 * list and counts the copies that leave the folder. Offer repeats the radio question until an
 * answer removes the copy or keeps it. Save chooses between moving the study file and exporting
 * CSV, which leaves the copy where it is.
 */
#include "app/acquisition/RecoveryOffer.h"

#include <QFileInfo>
#include <QLocale>

#include "app/core/FileChoices.h"
#include "data/Studies.h"
#include "foundation/Exceptions.h"
#include "foundation/UiHooks.h"

namespace {

const QString kCaption = QStringLiteral("Recovered study");

// Only the data formats of the save dialog: a picture or chart file of a study nobody has
// looked at would not keep its readings.
constexpr char RecoveredSaveFilter[] = "Data in Tamberly Format|*.kzcs|Data as Comma Separated Values|*.csv";

}  // namespace

QStringList TRecoveryOffer::Choices() {
    // The texts follow the order of TChoice, whose values the chosen answer is compared against.
    return {QStringLiteral("Open it in the import window"), QStringLiteral("Save it as..."),
            QStringLiteral("Discard it"), QStringLiteral("Keep it and ask again at the next start")};
}

TRecoveryOffer::TRecoveryOffer(TRecoveryStore& Store)
    : FStore(Store) {}

QString TRecoveryOffer::Question(const TRecoveredStudy& Recovered) {
    return QStringLiteral("A scan was still acquiring when the program last ended. Its readings were "
                          "kept (last saved %1) in:\n%2\n\nWhat do you want to do with them?")
        .arg(QLocale::system().toString(Recovered.LastSaved, QLocale::ShortFormat),
             QFileInfo(Recovered.FileName).fileName());
}

int TRecoveryOffer::Run() {
    int done = 0;
    // The list is taken once, so copies changed during the questions are not listed again.
    for (const TRecoveredStudy& recovered : FStore.Studies()) {
        if (Offer(recovered))
            ++done;
    }
    return done;
}

bool TRecoveryOffer::Offer(const TRecoveredStudy& Recovered) {
    for (;;) {
        // The safe answer is preselected, so closing the question loses nothing.
        const int choice = UiHooks().RadioChoice(kCaption, Question(Recovered), Choices(), rcKeep, 0);
        switch (choice) {
        case rcOpen:
            // With no handler set, Open does nothing and the question returns.
            if (OpenStudy)
                OpenStudy(Recovered.FileName);
            // Looked at; now the user decides what becomes of it.
            continue;
        case rcSave: {
            bool moved = false;
            // A CSV export returns true with Moved false, so the question comes back and the copy
            // stays.
            if (Save(Recovered, moved) && moved)
                return true;
            continue;
        }
        case rcDiscard:
            // Answering no returns to the question, with the copy untouched.
            if (!AskYesNo(QStringLiteral("Discard the recovered readings? They cannot be restored.")))
                continue;
            FStore.Discard(Recovered);
            return true;
        default:
            // Keep, and any other answer, leaves the copy in place and is not counted by Run.
            return false;
        }
    }
}

bool TRecoveryOffer::Save(const TRecoveredStudy& Recovered, bool& Moved) {
    Moved = false;
    TSaveDialog dialog;
    dialog.Filters = ParseFileFilter(QString::fromLatin1(RecoveredSaveFilter));
    dialog.FilterIndex = 0;
    dialog.FileName = QFileInfo(Recovered.FileName).fileName();
    dialog.OverwritePrompt = true;
    if (!ExecuteSaveDialog(dialog))
        return false;
    try {
        // The CSV is written from a fresh study read from the copy. A damaged copy raises, and the
        // warning below is shown.
        if (SaveFormatOf(dialog.FileName) == TSaveFormat::Csv) {
            TStudy study;
            TRecoveryStore::Load(Recovered, study);
            SaveStudyAs(study, dialog.FileName, TSaveFormat::Csv);
            return true;
        }
        FStore.SaveAs(Recovered, dialog.FileName);
        // Saved onto itself, the copy is still where it was.
        Moved = !QFileInfo::exists(Recovered.FileName);
        return true;
    } catch (const Exception& e) {
        // The user is warned here, and Offer then asks about the same copy again.
        ShowWarning(e.Message());
        return false;
    }
}
