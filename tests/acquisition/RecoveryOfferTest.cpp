// The offer of the studies a crashed run left behind: each answer does what it says and no
// more, and nothing is removed unless it was discarded on purpose or saved elsewhere.
#include "app/acquisition/RecoveryOffer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "data/Studies.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/support/TempFolder.h"

namespace {

// A study as a recovery copy holds it: one analogue scan of three readings.
QString LeaveStudyBehind(const QString& folder) {
    // Masses 10, 11 and 12 with intensities 1E-10, 2E-10 and 3E-10, saved under a name in the
    // recovery folder.
    QDir().mkpath(folder);
    TStudy study;
    study.SetKind(skAnalogue);
    TScannedData* scan = study.AddScan();
    for (int i = 0; i < 3; ++i)
        scan->Add(10 + i, (i + 1) * 1E-10);
    const QString fileName = QDir(folder).filePath(QStringLiteral("analogue-20261214-010000-000-42.kzcs"));
    study.SaveToXMLFile(fileName, true);
    return fileName;
}

int ReadingsIn(const QString& fileName) {
    TStudy study;
    study.LoadFromXMLFile(fileName, true);
    // Returns −1 unless the file holds exactly one scan, so a file of any other shape fails the
    // comparison with 3.
    return study.Count() == 1 ? study.GetItem(0)->Count() : -1;
}

class RecoveryOfferTest : public ::testing::Test {
protected:
    // Left is written in the body, after every member including Store and Offer has been built, so
    // each test starts with one copy in the recovery folder.
    RecoveryOfferTest() { Left = LeaveStudyBehind(Recovery); }

    testsupport::TTempFolder Folder;
    QString Recovery = Folder.Path(QStringLiteral("Recovery"));
    QString Left;
    THeadlessUiHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    TRecoveryStore Store{Recovery};
    TRecoveryOffer Offer{Store};
};

}  // namespace

TEST_F(RecoveryOfferTest, EachAnswerDoesWhatItSaysAndNoMore) {
    using C = TRecoveryOffer;
    const QString savedStudy = Folder.Path(QStringLiteral("saved.kzcs"));
    const QString savedCsv = Folder.Path(QStringLiteral("saved.csv"));
    struct Case {
        const char* name;
        std::vector<int> radio;
        std::vector<bool> yesNo;
        // Each save answer holds whether the dialog was accepted, the chosen file and a third
        // field, 0 with the study file and 1 with the CSV export.
        std::vector<TSaveAnswer> saves;
        bool gone;        // the copy left the recovery folder
        QString savedAs;  // a file written by the answers
        int opened;       // times the import window was asked to show the copy
    };
    // With no queued answer the question counts as closed. An unconfirmed discard or a cancelled
    // save returns to the question, which is why those cases end with keep.
    const Case cases[] = {
        {"closing the question keeps it", {}, {}, {}, false, {}, 0},
        {"keep", {C::rcKeep}, {}, {}, false, {}, 0},
        {"discard, confirmed", {C::rcDiscard}, {true}, {}, true, {}, 0},
        {"discard, not confirmed, then keep", {C::rcDiscard, C::rcKeep}, {false}, {}, false, {}, 0},
        {"open, then keep", {C::rcOpen, C::rcKeep}, {}, {}, false, {}, 1},
        {"save cancelled, then keep", {C::rcSave, C::rcKeep}, {}, {{false, {}, 0}}, false, {}, 0},
        {"save as a study file moves it",
         {C::rcOpen, C::rcSave},
         {},
         {{true, savedStudy, 0}},
         true,
         savedStudy,
         1},
        {"a CSV export keeps the copy",
         {C::rcSave, C::rcKeep},
         {},
         {{true, savedCsv, 1}},
         false,
         savedCsv,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that moved or discarded the copy leaves nothing for the next case, so a fresh
        // copy is written.
        if (!QFile::exists(Left))
            Left = LeaveStudyBehind(Recovery);
        QFile::remove(savedStudy);
        QFile::remove(savedCsv);
        // Clearing the requests makes asked[0] this case's first question.
        Hooks.ClearRequests();
        Hooks.RadioAnswers.Queue.assign(c.radio.begin(), c.radio.end());
        Hooks.YesNoAnswers.Queue.assign(c.yesNo.begin(), c.yesNo.end());
        Hooks.SaveAnswers.Queue.assign(c.saves.begin(), c.saves.end());
        QStringList opened;
        Offer.OpenStudy = [&opened](const QString& fileName) { opened << fileName; };

        ASSERT_EQ(Store.Studies().size(), 1);
        const QString question = TRecoveryOffer::Question(Store.Studies()[0]);
        // Run returns how many copies left the folder: 1 when the copy is gone, 0 when it is kept.
        EXPECT_EQ(Offer.Run(), c.gone ? 1 : 0);
        EXPECT_EQ(QFile::exists(Left), !c.gone);
        // QStringList(n, Left) is Left repeated n times, one entry per request to open the copy.
        EXPECT_EQ(opened, QStringList(c.opened, Left));
        EXPECT_TRUE(Hooks.Texts(urWarning).isEmpty()) << Hooks.Texts(urWarning).join('\n').toStdString();
        if (!c.savedAs.isEmpty()) {
            ASSERT_TRUE(QFile::exists(c.savedAs));
            if (c.savedAs.endsWith(".kzcs")) {
                // The moved study keeps its three readings; a CSV file is only checked to exist.
                EXPECT_EQ(ReadingsIn(c.savedAs), 3);
            }
        }
        const QList<TUiRequest>& asked = Hooks.Requests();
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked[0].Kind, urRadioChoice);
        EXPECT_EQ(asked[0].Text, question);
        EXPECT_EQ(asked[0].Options, TRecoveryOffer::Choices());
        EXPECT_EQ(asked[0].Value, C::rcKeep) << "the safe answer is preselected";
        // Every question was answered: no answer was left over.
        EXPECT_TRUE(Hooks.RadioAnswers.Queue.empty());
    }
    // The last case kept its copy, so one study is still offered.
    EXPECT_EQ(Store.Studies().size(), 1);
}

TEST_F(RecoveryOfferTest, AFailedSaveSaysWhyAndKeepsTheCopy) {
    // A folder that does not exist for the study file; for the CSV export a damaged copy.
    const QString nowhere = Folder.Path(QStringLiteral("missing/saved.kzcs"));
    Hooks.RadioAnswers.Queue = {TRecoveryOffer::rcSave, TRecoveryOffer::rcKeep};
    Hooks.SaveAnswers.Queue = {{true, nowhere, 0}};
    EXPECT_EQ(Offer.Run(), 0);
    EXPECT_TRUE(QFile::exists(Left));
    EXPECT_EQ(ReadingsIn(Left), 3);
    // A missing target folder gives one warning naming the file, and the copy stays whole.
    EXPECT_EQ(Hooks.Texts(urWarning), QStringList{"Unable to create file " + nowhere});

    QFile damaged(Left);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a study");
    damaged.close();
    // ClearRequests also clears the warning texts, since the count below is 1 after the earlier
    // warning.
    Hooks.ClearRequests();
    Hooks.RadioAnswers.Queue = {TRecoveryOffer::rcSave, TRecoveryOffer::rcKeep};
    Hooks.SaveAnswers.Queue = {{true, Folder.Path(QStringLiteral("saved.csv")), 1}};
    EXPECT_EQ(Offer.Run(), 0);
    EXPECT_TRUE(QFile::exists(Left));
    EXPECT_EQ(Hooks.Texts(urWarning).size(), 1);
}
