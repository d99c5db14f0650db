/*
 * Writes and finds the crash copies of acquiring studies. TRecoveryCopy names its copy after the
 * study kind, the time and the process id, and takes a lock file beside it. It registers as an
 * observer so that any chart change marks the copy dirty, writes it on each timer tick and when
 * acquiring stops, and removes or keeps it when destroyed. TRecoveryStore lists the copies whose
 * lock it can take, which excludes copies held by a running program. It loads, moves or removes
 * them together with their lock files.
 */
#include "app/acquisition/Recovery.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/Exceptions.h"
#include "foundation/Folders.h"

namespace {

// Used both for naming copies and as the store's listing filter, so the two must agree.
const QString kExtension = QStringLiteral(".kzcs");
const QString kLockExtension = QStringLiteral(".lock");

QString KindName(TStudyKind Kind) {
    switch (Kind) {
    case skAnalogue:
        return QStringLiteral("analogue");
    case skHistogram:
        return QStringLiteral("histogram");
    case skTrends:
        return QStringLiteral("trend");
    default:
        return QStringLiteral("study");
    }
}

// A lock file whose program is gone counts as stale at once: the copy was left behind.
std::unique_ptr<QLockFile> TakeLock(const QString& fileName) {
    auto lock = std::make_unique<QLockFile>(fileName + kLockExtension);
    lock->setStaleLockTime(0);
    // A single attempt without waiting; null means the lock could not be taken.
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

}  // namespace

QString RecoveryFolder() {
    return DataFolder() + QStringLiteral("Recovery/");
}

TRecoveryCopy::TRecoveryCopy(TScanAcquisition& Acquisition, const QString& Folder, int IntervalMilliseconds)
    : FAcquisition(Acquisition) {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(Folder))
        throw Exception(QStringLiteral("Unable to create folder ") + Folder);
    // The time and the process make the name unique among the programs acquiring at once.
    const QString stem = QDir(Folder).filePath(
        QStringLiteral("%1-%2-%3")
            .arg(KindName(Acquisition.Study().Kind()),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")))
            .arg(QCoreApplication::applicationPid()));
    FFileName = stem + kExtension;
    FLock = TakeLock(FFileName);
    FAcquisition.AddObserver(this);
    FTimer.setInterval(IntervalMilliseconds);
    // Each tick calls SaveNow, which returns at once when nothing changed.
    FTimer.callOnTimeout([this] { SaveNow(); });
    FTimer.start();
}

TRecoveryCopy::~TRecoveryCopy() {
    // Detached first, so no further change arrives while the last copy is written or removed.
    FAcquisition.RemoveObserver(this);
    if (KeepFile)
        SaveNow();
    else
        QFile::remove(FFileName);
    // The lock goes last, after the file is final, so a store that is listing never takes the copy
    // while it is still being written.
    FLock.reset();
}

void TRecoveryCopy::AcquiringChanged(bool Acquiring) {
    // Stopping writes the last readings at once instead of waiting for the next tick.
    if (!Acquiring)
        SaveNow();
}

bool TRecoveryCopy::SaveNow() {
    // No change since the last copy, including none at all yet, writes nothing and counts as
    // success.
    if (!FChanged)
        return true;
    TStudy& study = FAcquisition.Study();
    // The window's study keeps the name it was last saved under by the user.
    const QString savedAs = study.CurrentFileName;
    try {
        study.SaveToXMLFile(FFileName, true);
        study.CurrentFileName = savedAs;
    } catch (const Exception& e) {
        // Restored on both paths, so the recovery file name never replaces the name the user saved
        // under.
        study.CurrentFileName = savedAs;
        LastError = e.Message();
        return false;
    }
    // Cleared only after a successful write, so a failed one is retried on the next tick.
    FChanged = false;
    ++Saves;
    LastError.clear();
    return true;
}

TRecoveryStore::TRecoveryStore(const QString& Folder)
    : FFolder(Folder) {}

QList<TRecoveredStudy> TRecoveryStore::Studies() const {
    QList<TRecoveredStudy> found;
    const QFileInfoList files =
        QDir(FFolder).entryInfoList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::Time);
    for (const QFileInfo& file : files) {
        // A copy whose program still runs is not left behind.
        if (TakeLock(file.filePath()) == nullptr)
            continue;
        found.append({file.filePath(), file.lastModified()});
    }
    return found;
}

void TRecoveryStore::Load(const TRecoveredStudy& Recovered, TStudy& Study) {
    Study.LoadFromXMLFile(Recovered.FileName, true);
}

void TRecoveryStore::SaveAs(const TRecoveredStudy& Recovered, const QString& FileName) {
    // Without this check, removing FileName first would delete the copy itself.
    if (QFileInfo(FileName).absoluteFilePath() == QFileInfo(Recovered.FileName).absoluteFilePath())
        return;
    QFile::remove(FileName);
    // Rename fails, for example, across volumes; the copy fallback then leaves the source, which
    // is removed below.
    if (!QFile::rename(Recovered.FileName, FileName) && !QFile::copy(Recovered.FileName, FileName))
        throw Exception(QStringLiteral("Unable to create file ") + FileName);
    QFile::remove(Recovered.FileName);
    QFile::remove(Recovered.FileName + kLockExtension);
}

void TRecoveryStore::Discard(const TRecoveredStudy& Recovered) {
    QFile::remove(Recovered.FileName);
    QFile::remove(Recovered.FileName + kLockExtension);
}
