#include "app/ScreenshotTour.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
#include "app/core/FileChoices.h"
#include "chart/TamberlyChart.h"
#include "engine/vexoInterface.h"

namespace {

// Long enough for the window system to map and paint a window.
constexpr int SettleMilliseconds = 400;
constexpr int ReplyWaitMilliseconds = 3000;
// A scan window's pass on the virtual instrument; the picture is taken when the pass ends or
// after this long, whichever comes first.
constexpr int ReadyWaitMilliseconds = 120000;
constexpr int PollMilliseconds = 100;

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
        // The import window with that scan, saved as a study file and opened again.
        Step([this] {
            const QString file = QDir(FFolder).filePath(QStringLiteral("tour-study.kzcs"));
            QString error;
            if (FScan->Scan() != nullptr && SaveStudyAs(FScan->Study(), file, SaveFormatOf(file)) &&
                FMain.ImportWindow()->Load(file, error))
                FMain.ImportWindow()->show();
            QFile::remove(file);
        });
        Step([this] {
            Grab(FMain.ImportWindow(), FFolder, QStringLiteral("6-import"));
            FMain.ImportWindow()->hide();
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
        });
        ScanWindow("btnAnalogue", QStringLiteral("11-analogue"), PassEnded);
        ScanWindow("btnHistogram", QStringLiteral("12-histogram"), PassEnded);
        ScanWindow("btnTrend", QStringLiteral("13-trend"), [] { return EverySeriesHas(2); });
        ScanWindow("btnLeak", QStringLiteral("14-leak"), [] { return EverySeriesHas(20); });
        Step([] { QApplication::quit(); });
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

    struct TStep {
        std::function<void()> Action;
        int After = SettleMilliseconds;
        // The step waits for this (checked every poll interval) up to its deadline.
        std::function<bool()> Ready;
    };

    void Step(std::function<void()> action, int after = SettleMilliseconds) {
        FSteps.push_back({std::move(action), after, nullptr});
    }
    void StepWhen(std::function<bool()> ready, std::function<void()> action) {
        FSteps.push_back({std::move(action), SettleMilliseconds, std::move(ready)});
    }

    // The scan window's button opens it modally: the click is deferred so that the tour goes on
    // inside the window's own event loop. A pass is taken, the window pictured and closed.
    void ScanWindow(const char* button, const QString& picture, std::function<bool()> passTaken) {
        Step([this, button] {
            FMain.ShowScanPage();
            QTimer::singleShot(0, this, [this, button] { Click<QToolButton>(FMain, button); });
        });
        Step([] {
            if (auto* start = ModalChild<QPushButton>("btnStart"))
                start->click();
        });
        StepWhen(std::move(passTaken), [this, picture] {
            if (QWidget* window = QApplication::activeModalWidget())
                Grab(window, FFolder, picture);
        });
        Step([] {
            if (auto* stop = ModalChild<QPushButton>("btnStop"); stop && stop->isEnabled())
                stop->click();
            if (QWidget* window = QApplication::activeModalWidget())
                window->close();
        });
    }

    template <typename T>
    static T* ModalChild(const char* name) {
        QWidget* window = QApplication::activeModalWidget();
        return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    static bool PassEnded() {
        auto* start = ModalChild<QPushButton>("btnStart");
        return start != nullptr && start->isEnabled();
    }
    static bool EverySeriesHas(int points) {
        auto* chart = ModalChild<TTamberlyChart>("chart");
        if (chart == nullptr || chart->SeriesCount() == 0)
            return false;
        for (int i = 0; i < chart->SeriesCount(); ++i) {
            if (chart->Series(i)->Count() < points)
                return false;
        }
        return true;
    }

    void Next() {
        if (FIndex >= FSteps.size())
            return;
        // A named copy, not a structured binding: clang 14 cannot capture a binding.
        const TStep step = FSteps[FIndex++];
        if (step.Ready) {
            FWaitStarted.start();
            Poll(step);
            return;
        }
        QTimer::singleShot(step.After, this, [this, action = step.Action] {
            action();
            Next();
        });
    }

    void Poll(const TStep& step) {
        QTimer::singleShot(PollMilliseconds, this, [this, step] {
            if (!step.Ready() && FWaitStarted.elapsed() < ReadyWaitMilliseconds) {
                Poll(step);
                return;
            }
            step.Action();
            Next();
        });
    }

    TformMain& FMain;
    QString FFolder;
    std::vector<TStep> FSteps;
    size_t FIndex = 0;
    QElapsedTimer FWaitStarted;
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
