#include "tests/support/virtualtime.h"

#include <QCoreApplication>
#include <QEvent>

void VirtualTime::Start(Timer &timer)
{
    // A repeating timer of no interval would fire for ever at one instant.
    const int ms = timer.isSingleShot() ? timer.interval() : qMax(1, timer.interval());
    due_[&timer] = {clock.now + quint32(qMax(0, ms)), started_++};
}

void VirtualTime::Stop(Timer &timer)
{
    due_.erase(&timer);
}

bool VirtualTime::FireNext(quint32 deadline)
{
    auto next = due_.end();
    for (auto it = due_.begin(); it != due_.end(); ++it) {
        const auto [at, order] = it->second;
        if (TicksElapsed(clock.now, at) > TicksElapsed(clock.now, deadline)) continue;
        if (next == due_.end() ||
            TicksElapsed(clock.now, at) < TicksElapsed(clock.now, next->second.first) ||
            (at == next->second.first && order < next->second.second))
            next = it;
    }
    if (next == due_.end()) return false;
    Timer *timer = next->first;
    clock.now = next->second.first;
    // Due again an interval on, unless it stops or is started anew meanwhile.
    if (!timer->isSingleShot()) Start(*timer);
    timer->Expire();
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
