#include "app/ScreenshotTour.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "app/ImportForm.h"
#include "app/LogForm.h"
#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "app/RadioDialogForm.h"
#include "app/WaitForm.h"
#include "app/acquisition/AnalogueAcquisition.h"
#include "app/acquisition/RecoveryOffer.h"
#include "engine/vexoInterface.h"

namespace {

// Long enough for the window system to map and paint a window.
constexpr int SettleMilliseconds = 400;
constexpr int ReplyWaitMilliseconds = 3000;

void Grab(QWidget* window, const QString& folder, const QString& name) {
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// A connector of its own for the tour's analogue scan: its readings go to the acquisition.
class TTourScanConnector : public TVEXOConnector {
public:
    TScanAcquisition* Open = nullptr;
    void OwnCommandSucceeded(TVEXOCommand* Command) override { RouteScanReply(Open, *Command); }
};

template <typename T>
void Click(TformMain& main, const char* name) {
    if (auto* button = main.findChild<T*>(QString::fromLatin1(name)))
        button->click();
}

// Runs the steps one after the other from the event loop, each after the window has settled.
class TTour : public QObject {
public:
    TTour(TformMain& main, const QString& folder)
        : FMain(main)
        , FFolder(folder) {}

    void Run() {
        Step([this] {
            Grab(&FMain, FFolder, QStringLiteral("1-start"));
            Click<QPushButton>(FMain, "btnDataAcquisition");
        });
        Step([this] {
            Grab(&FMain, FFolder, QStringLiteral("2-instrument"));
            Click<QPushButton>(FMain, "btnYes");
        });
        Step([this] {
            Grab(&FMain, FFolder, QStringLiteral("3-connection"));
            Click<QPushButton>(FMain, "btnBackConnection");
        });
        Step([this] {
            Click<QPushButton>(FMain, "btnDataAcquisition");
            Click<QPushButton>(FMain, "btnVirtual");
        });
        Step(
            [this] {
                Grab(&FMain, FFolder, QStringLiteral("4-scans"));
                // Some traffic for the log window: a reading from the virtual instrument.
                FMain.Connector().SetUnits(iuAmps);
                FMain.Connector().ReadAMP(28, false, 0);
            },
            ReplyWaitMilliseconds);
        Step([this] { FMain.LogWindow()->show(); });
        Step([this] {
            Grab(FMain.LogWindow(), FFolder, QStringLiteral("5-log"));
            FMain.LogWindow()->close();
            FMain.ImportWindow()->show();
        });
        Step([this] {
            Grab(FMain.ImportWindow(), FFolder, QStringLiteral("6-import"));
            FMain.ImportWindow()->hide();
            FWait = TformWait::ShowWaitNonModal(QStringLiteral("Determining noise floors"), 30, wpNoise);
            FWait->SetProgress(QStringLiteral("Reading the floors"), 40);
        });
        Step([this] {
            Grab(FWait, FFolder, QStringLiteral("7-wait"));
            FWait->Close();
            FRadio = new TformRadioDialog(&FMain);
            FRadio->Setup(QStringLiteral("Sorell"), QStringLiteral("Choose one of the options."),
                          {QStringLiteral("First option"), QStringLiteral("Second option")}, 0, 10);
            FRadio->show();
        });
        Step([this] {
            Grab(FRadio, FFolder, QStringLiteral("8-radio"));
            FRadio->close();
            StartAnalogueScan();
        });
        // The alignment window proposes its masses from the peaks of that scan.
        Step([this] {
            if (FScan->Acquiring() && FScanWaits++ < ScanWaitSteps) {
                Repeat();
                return;
            }
            // The window is modal: it is pictured and closed from the event loop it runs.
            QTimer::singleShot(SettleMilliseconds, this, [this] {
                if (QWidget* adjust = QApplication::activeModalWidget()) {
                    Grab(adjust, FFolder, QStringLiteral("9-alignment"));
                    adjust->close();
                }
            });
            if (MainWindowHooks().ShowAlignment && FScan->Scan() != nullptr)
                MainWindowHooks().ShowAlignment(FMain, *FScan->Scan());
        });
        // The question a study left behind by a crash raises at the next start.
        Step([this] {
            FScanConnector.Open = nullptr;
            FScanConnector.SetInstrument(nullptr);
            FRecovery = new TformRadioDialog(&FMain);
            const TRecoveredStudy left{QStringLiteral("analogue-20261214-093012-417-4242.kzcs"),
                                       QDateTime::currentDateTime().addSecs(-600)};
            FRecovery->Setup(QStringLiteral("Recovered study"), TRecoveryOffer::Question(left),
                             TRecoveryOffer::Choices(), TRecoveryOffer::rcKeep, 0);
            FRecovery->show();
        });
        Step([this] {
            Grab(FRecovery, FFolder, QStringLiteral("10-recovery"));
            FRecovery->close();
            QApplication::quit();
        });
        Next();
    }

private:
    static constexpr int ScanWaitSteps = 100;

    void StartAnalogueScan() {
        FScanConnector.SetName(QStringLiteral("Screenshot tour"));
        FScanConnector.AutoSeize = true;
        FScanConnector.SetInstrument(&FMain.Instrument());
        FScan = std::make_unique<TAnalogueAcquisition>(FScanConnector);
        FScan->StartMass = 10;
        FScan->EndMass = 50;
        FScan->Increment = 0.2;
        FScan->Prepare = [this](bool) { FScanConnector.SetUnits(iuAmps); };
        FScanConnector.Open = FScan.get();
        FScan->Start();
    }

    // Runs the step that is running now again after the settle time.
    void Repeat() { --FIndex; }

    void Step(std::function<void()> action, int after = SettleMilliseconds) {
        FSteps.push_back({std::move(action), after});
    }

    void Next() {
        if (FIndex >= FSteps.size())
            return;
        // A named copy, not a structured binding: clang 14 cannot capture a binding.
        const auto& step = FSteps[FIndex++];
        const auto action = step.first;
        QTimer::singleShot(step.second, this, [this, action] {
            action();
            Next();
        });
    }

    TformMain& FMain;
    QString FFolder;
    std::vector<std::pair<std::function<void()>, int>> FSteps;
    size_t FIndex = 0;
    TformWait* FWait = nullptr;
    TformRadioDialog* FRadio = nullptr;
    TformRadioDialog* FRecovery = nullptr;
    TTourScanConnector FScanConnector;
    std::unique_ptr<TAnalogueAcquisition> FScan;
    int FScanWaits = 0;
};

}  // namespace

bool StartScreenshotTour(TformMain& Main, const QString& Folder) {
    if (!QDir().mkpath(Folder))
        return false;
    auto* tour = new TTour(Main, Folder);
    tour->setParent(&Main);
    tour->Run();
    return true;
}
