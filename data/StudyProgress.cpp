/*
 * Each routine turns its counts into a fraction for the global events' main progress, and does
 * nothing when there are no global events; a count or total of zero or less reports 1.0.
 */
#include "data/StudyProgress.h"

#include <QCoreApplication>
#include <QString>

#include "data/GlobalEvents.h"

namespace studyprogress {

void ScanExported(int index, int count) {
    if (TCustomGlobalEvents* events = GlobalEvents())
        events->SetMainProgress(QStringLiteral("Exporting study"),
                                count > 0 ? double(index + 1) / count : 1.0);
}

void ScanImported(int read, int total) {
    if (TCustomGlobalEvents* events = GlobalEvents())
        events->SetMainProgress(QStringLiteral("Importing study"), total > 0 ? double(read) / total : 1.0);
    // Without an application object there are no pending events to process.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

}  // namespace studyprogress
