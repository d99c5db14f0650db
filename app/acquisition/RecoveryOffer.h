// At program start, the studies a crashed run left in the recovery folder are offered one by
// one: open in the import window, save under a name of the user's choice, discard, or keep for
// the next start. The questions go through the user interface hooks; nothing is removed unless
// the user discards it or it was saved elsewhere.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "app/acquisition/Recovery.h"

class TRecoveryOffer {
public:
    // The answers of the question about one study, in the order offered.
    enum TChoice { rcOpen, rcSave, rcDiscard, rcKeep };
    static QStringList Choices();

    explicit TRecoveryOffer(TRecoveryStore& Store);

    // Shows the recovered study (the import window); without it "Open" is not offered.
    std::function<void(const QString& FileName)> OpenStudy;

    // Asks about every study left behind; returns how many were saved or discarded.
    int Run();
    // Asks about one study until the user saves, discards or keeps it; true when it is gone from
    // the recovery folder.
    bool Offer(const TRecoveredStudy& Recovered);

    // The save dialog's choices for a study: the study file, which moves the copy there, or
    // a CSV export, after which the copy stays (the export does not hold all of it).
    // False when cancelled or failed (the warning has been shown); the copy is then kept.
    bool Save(const TRecoveredStudy& Recovered, bool& Moved);

    static QString Question(const TRecoveredStudy& Recovered);

private:
    TRecoveryStore& FStore;
};
