/*
 * Decides which station is sampled next and when, from the due times that each result moves. Next
 * picks a station; Answered or Unanswered must then report it, or it stays first.
 */
#include "serve/schedule.h"

#include <algorithm>

qint64 BackoffMs(qint64 intervalMs, int failures)
{
    qint64 wait = std::max(intervalMs, MinBackoffMs);
    // At an interval of 5000 ms, a third failure waits 20000 ms; 32000 doubles to 64000 and is cut
    // to 60000.
    for (int i = 1; i < failures && wait < MaxBackoffMs; ++i) wait *= 2;
    // An interval longer than the cap is kept.
    return std::min(wait, std::max(MaxBackoffMs, intervalMs));
}

StationSchedule::StationSchedule(int stations, qint64 intervalMs, qint64 startMs)
    : intervalMs_(intervalMs)
{
    for (int i = 0; i < stations; ++i) states_.append({startMs, 0, false});
}

int StationSchedule::Next() const
{
    int next = 0;
    for (int i = 1; i < states_.size(); ++i) {
        // On a tie the lower index wins.
        if (states_.at(i).dueMs < states_.at(next).dueMs) next = i;
    }
    return next;
}

void StationSchedule::Answered(int station, qint64 nowMs)
{
    State &s = states_[station];
    // On the grid while the line keeps up with it; a station behind starts a new grid now.
    const qint64 onGrid = s.failures == 0 ? s.dueMs + intervalMs_ : nowMs + intervalMs_;
    s.dueMs = std::max(onGrid, nowMs);
    s.failures = 0;
    s.answered = true;
}

bool StationSchedule::Unanswered(int station, qint64 nowMs)
{
    State &s = states_[station];
    ++s.failures;
    s.dueMs = nowMs + BackoffMs(intervalMs_, s.failures);
    return s.failures == 1;
}

void StationSchedule::LineLost(qint64 nowMs)
{
    for (State &s : states_) s = {nowMs, 0, false};
}
