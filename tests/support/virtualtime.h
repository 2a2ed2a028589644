#pragma once
// Time that a test moves on itself: the timers of a window made on it fire when the test
// advances past their due time, in the order they fall due, and the clock reads that time.
// Minutes of the window's waiting take no real time, and every run sees the same order.

#include <functional>
#include <map>
#include <utility>

#include "platform/timers.h"
#include "tests/support/fakesio.h"

class VirtualTime : public TimerSource
{
public:
    TickClock &Clock() override { return clock; }
    // A fixed date when the clock read 0, moved on as the clock moves, across the counter's wrap
    // too.
    qint64 MSecsSinceEpoch() override;
    void Start(Timer &timer) override;
    void Stop(Timer &timer) override;

    // Moves time on by ms, firing each timer as it falls due (the events they post delivered
    // after each), and leaves the clock ms later.
    void Advance(int ms);
    // Moves time on, a timer at a time, until condition holds; false when it still does not
    // after ms.
    bool RunUntil(const std::function<bool()> &condition, int ms);

    FakeClock clock;

private:
    // Fires the timer due first if it falls due by deadline; false when none does.
    bool FireNext(quint32 deadline);
    // How long from now until the timer is due: none once the clock has passed its due time,
    // as when a fake library's waiting has moved the clock on.
    quint32 DueIn(Timer *timer) const;

    struct Due {
        quint32 since;  // its start
        quint32 interval;
        quint64 order;  // of starting, to part equal times
    };
    std::map<Timer *, Due> due_;
    qint64 date_ = 1767268800000;  // 2026-01-01 12:00 UTC
    quint32 dateRead_ = 0;         // the clock at the last reading of the date
    quint64 started_ = 0;
};
