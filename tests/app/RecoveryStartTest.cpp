// The start-up offer of recovered studies on real dialogs: the question is the radio dialog,
// "Open" shows the copy in the import window, the save dialog's answer moves it, "Discard"
// asks before it removes, and closing the question keeps the copy.
#include "app/RecoveryStart.h"

#include <deque>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/ImportForm.h"
#include "app/MainForm.h"
#include "app/QtUiHooks.h"
#include "app/RadioDialogForm.h"
#include "app/acquisition/RecoveryOffer.h"
#include "data/Studies.h"
#include "tests/support/TempFolder.h"

namespace {

// The widget hooks, but the platform's file dialog answers with a name the test chose.
class TSaveAnsweringHooks : public TQtUiHooks {
public:
    QString SaveAs;
    bool SaveFileDialog(TSaveDialog& dialog) override {
        if (SaveAs.isEmpty())
            return false;
        dialog.FileName = SaveAs;
        return true;
    }
};

// Answers the modal windows as they come up, one step each; a step returns false for a window
// that is not its own (it is then offered the next one that shows).
class TModalScript {
public:
    using TStep = std::function<bool(QWidget* Modal)>;
    explicit TModalScript(std::deque<TStep> Steps)
        : FSteps(std::move(Steps)) {
        FTimer.setInterval(10);
        FTimer.callOnTimeout([this] {
            // A window already answered may still be closing; a new one (perhaps at the same
            // address) carries no mark.
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal->property("answered").toBool() || FSteps.empty())
                return;
            if (FSteps.front()(modal)) {
                modal->setProperty("answered", true);
                FSteps.pop_front();
            }
        });
        FTimer.start();
    }
    bool Done() const { return FSteps.empty(); }

private:
    std::deque<TStep> FSteps;
    QTimer FTimer;
};

TModalScript::TStep Choose(int index) {
    return [index](QWidget* modal) {
        auto* dialog = qobject_cast<TformRadioDialog*>(modal);
        if (dialog == nullptr)
            return false;
        dialog->findChild<QRadioButton*>(QStringLiteral("choice%1").arg(index))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        return true;
    };
}

TModalScript::TStep CloseQuestion() {
    return [](QWidget* modal) {
        if (qobject_cast<TformRadioDialog*>(modal) == nullptr)
            return false;
        modal->close();
        return true;
    };
}

TModalScript::TStep Answer(QMessageBox::StandardButton button) {
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr)
            return false;
        box->button(button)->click();
        return true;
    };
}

class RecoveryStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        Main.CreateStartWindows();
        Main.show();
        QDir().mkpath(Recovery);
        TStudy study;
        study.SetKind(skAnalogue);
        TScannedData* scan = study.AddScan();
        for (int i = 0; i < 4; ++i)
            scan->Add(18 + i * 0.1, 1E-10 * (i + 1));
        study.SaveToXMLFile(Left, true);
    }

    TSaveAnsweringHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    TformMain Main;
    testsupport::TTempFolder Folder;
    QString Recovery = Folder.Path(QStringLiteral("Recovery"));
    QString Left = QDir(Recovery).filePath(QStringLiteral("analogue-20261214-010000-000-42.kzcs"));
};

}  // namespace

TEST_F(RecoveryStartTest, OpenShowsTheStudyAndSaveMovesIt) {
    const QString saved = Folder.Path(QStringLiteral("kept.kzcs"));
    Hooks.SaveAs = saved;
    int shownReadings = -1;
    TModalScript script({Choose(TRecoveryOffer::rcOpen),
                         [&](QWidget* modal) {
                             auto* import = qobject_cast<TformImport*>(modal);
                             if (import == nullptr)
                                 return false;
                             shownReadings =
                                 import->Study().Count() == 1 ? import->Study().GetItem(0)->Count() : 0;
                             import->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
                             return true;
                         },
                         Choose(TRecoveryOffer::rcSave)});
    EXPECT_EQ(OfferRecoveredStudies(Main, Recovery), 1);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(shownReadings, 4);
    EXPECT_FALSE(QFile::exists(Left));
    TStudy study;
    study.LoadFromXMLFile(saved, true);
    ASSERT_EQ(study.Count(), 1);
    EXPECT_EQ(study.GetItem(0)->Count(), 4);
}

TEST_F(RecoveryStartTest, DiscardAsksFirstAndClosingTheQuestionKeepsTheCopy) {
    {
        // Not confirmed, then the question closed by its frame: still there, to be offered again.
        TModalScript script({Choose(TRecoveryOffer::rcDiscard), Answer(QMessageBox::No), CloseQuestion()});
        EXPECT_EQ(OfferRecoveredStudies(Main, Recovery), 0);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(QFile::exists(Left));
    }
    {
        // A cancelled save dialog keeps it as well.
        TModalScript script({Choose(TRecoveryOffer::rcSave), Choose(TRecoveryOffer::rcKeep)});
        EXPECT_EQ(OfferRecoveredStudies(Main, Recovery), 0);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(QFile::exists(Left));
    }
    TModalScript script({Choose(TRecoveryOffer::rcDiscard), Answer(QMessageBox::Yes)});
    EXPECT_EQ(OfferRecoveredStudies(Main, Recovery), 1);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(QFile::exists(Left));
    EXPECT_EQ(OfferRecoveredStudies(Main, Recovery), 0) << "nothing left to ask about";
}
