/*
 * Keeps started timers in a map and moves the clock from one due time to the next. Advance and
 * RunUntil both loop over FireNext, which sets the clock to the earliest due time, fires that
 * timer and delivers posted events before the next timer is looked for.
 */
#include "tests/support/virtualtime.h"

#include <QCoreApplication>
#include <QEvent>

void VirtualTime::Start(Timer &timer)
{
    // A repeating timer of no interval would fire for ever at one instant.
    const int ms = timer.isSingleShot() ? timer.interval() : qMax(1, timer.interval());
    due_[&timer] = {clock.now, quint32(qMax(0, ms)), started_++};
}

void VirtualTime::Stop(Timer &timer)
{
    due_.erase(&timer);
}

quint32 VirtualTime::DueIn(Timer *timer) const
{
    const Due &due = due_.at(timer);
    const quint32 elapsed = TicksElapsed(due.since, clock.now);
    return elapsed >= due.interval ? 0 : due.interval - elapsed;
}

qint64 VirtualTime::MSecsSinceEpoch()
{
    // Adds only the ticks since the last reading, so the 64-bit date goes on past the 32-bit
    // counter's range, provided less than one wrap lies between readings.
    date_ += TicksElapsed(dateRead_, clock.now);
    dateRead_ = clock.now;
    return date_;
}

bool VirtualTime::FireNext(quint32 deadline)
{
    Timer *next = nullptr;
    for (const auto &[timer, due] : due_) {
        if (DueIn(timer) > TicksElapsed(clock.now, deadline)) continue;
        // Overdue timers all count as due in 0, so among them the one started first fires, not the
        // one due longest ago.
        if (!next || DueIn(timer) < DueIn(next) ||
            (DueIn(timer) == DueIn(next) && due.order < due_.at(next).order))
            next = timer;
    }
    if (!next) return false;
    clock.now += DueIn(next);
    // Due again an interval on, unless it stops or is started anew meanwhile.
    if (!next->isSingleShot()) Start(*next);
    next->Expire();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void VirtualTime::Advance(int ms)
{
    const quint32 deadline = clock.now + quint32(ms);
    while (FireNext(deadline)) {
    }
    clock.now = deadline;
}

bool VirtualTime::RunUntil(const std::function<bool()> &condition, int ms)
{
    const quint32 deadline = clock.now + quint32(ms);
    while (!condition()) {
        if (!FireNext(deadline)) {
            clock.now = deadline;
            return condition();
        }
    }
    return true;
}
