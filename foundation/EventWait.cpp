#include "foundation/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

bool ProcessEventsUntil(const std::function<bool()>& Condition, int Timeout) {
    // The tick bounds how long the loop sleeps when no event comes.
    QTimer tick;
    tick.start(10);
    const QDeadlineTimer deadline =
        Timeout < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(Timeout);
    while (!Condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
