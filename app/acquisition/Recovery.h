// Nothing measured is lost when the program or the machine dies: while a scan acquires, its
// study is copied every few seconds (written whole to a temporary and renamed, so a copy is
// always complete) into a recovery folder below the data folder. A normal end removes the copy;
// what is found there later is what a crash left behind.
#pragma once

#include <memory>

#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QString>
#include <QTimer>

#include "app/acquisition/ScanAcquisition.h"

// DataFolder() + "Recovery/".
QString RecoveryFolder();

// Keeps the recovery copy of one acquisition's study while it lives. The copy is written when
// readings changed since the last one, every `IntervalMilliseconds` and when the acquisition
// stops; destroying the keeper (a normal end) removes it.
class TRecoveryCopy : public TAcquisitionObserver {
public:
    static constexpr int DefaultIntervalMilliseconds = 3000;

    // Raises the folder's error when the recovery folder cannot be made.
    explicit TRecoveryCopy(TScanAcquisition& Acquisition, const QString& Folder = RecoveryFolder(),
                           int IntervalMilliseconds = DefaultIntervalMilliseconds);
    ~TRecoveryCopy() override;
    TRecoveryCopy(const TRecoveryCopy&) = delete;
    TRecoveryCopy& operator=(const TRecoveryCopy&) = delete;

    const QString& FileName() const { return FFileName; }
    // Writes the copy now when anything changed since the last one; false with `LastError` set
    // when it could not be written (the acquisition goes on, and the next tick tries again).
    bool SaveNow();
    QString LastError;
    // How many copies were written.
    int Saves = 0;
    // Set when the study could not be saved where it was meant to go: the copy then stays and
    // is offered later as one left behind.
    bool KeepFile = false;

    void PointsCleared() override { FChanged = true; }
    void TracesChanged(const QStringList&) override { FChanged = true; }
    void PointAdded(int, int, double, double) override { FChanged = true; }
    void PointReplaced(int, int, double) override { FChanged = true; }
    void PointSmoothed(int, int, double) override { FChanged = true; }
    void AcquiringChanged(bool Acquiring) override;

private:
    TScanAcquisition& FAcquisition;
    QString FFileName;
    // Held while this program keeps the copy, so another one does not offer it as left behind.
    std::unique_ptr<QLockFile> FLock;
    QTimer FTimer;
    bool FChanged = false;
};

// A copy left in the recovery folder.
struct TRecoveredStudy {
    QString FileName;
    QDateTime LastSaved;
};

// What the recovery folder holds that no running program keeps: offered at start-up to be
// opened, saved elsewhere or discarded.
class TRecoveryStore {
public:
    explicit TRecoveryStore(const QString& Folder = RecoveryFolder());

    // Newest first.
    QList<TRecoveredStudy> Studies() const;
    // Reads the copy into `Study`; a damaged copy raises the reader's error and leaves what was
    // read before the damage.
    static void Load(const TRecoveredStudy& Recovered, TStudy& Study);
    // Moves the copy to `FileName` (replacing a file of that name); raises when it cannot.
    void SaveAs(const TRecoveredStudy& Recovered, const QString& FileName);
    // Removes the copy.
    void Discard(const TRecoveredStudy& Recovered);

private:
    QString FFolder;
};
