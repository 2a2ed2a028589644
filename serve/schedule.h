#pragma once
// When each station of a line is sampled next, on a clock the caller gives (ms):
// - A station that answers is sampled every interval, on its own grid; one the line could not
//   keep up with goes again at once, in turn with the others.
// - A station is down at its first unanswered sample and is then asked at a backed-off
//   interval: the larger of the interval and 1 s, doubled at each silence up to 60 s. It is up
//   again at its first answer.
// - The line itself, lost or not yet open, is reopened on the same back-off.
// Of several stations due, the one due longest goes first, so that back to back they take turns.

#include <QList>
#include <QtGlobal>

constexpr qint64 MinBackoffMs = 1000;
constexpr qint64 MaxBackoffMs = 60000;

// The wait after failures in a row (at least 1): from the larger of intervalMs and 1 s, doubling
// up to 60 s.
qint64 BackoffMs(qint64 intervalMs, int failures);

class StationSchedule
{
public:
    // Every station due at start.
    StationSchedule(int stations, qint64 intervalMs, qint64 startMs);

    // The station to sample next, and when it is due (at or before now: at once).
    int Next() const;
    qint64 DueMs(int station) const { return states_.at(station).dueMs; }
    bool Up(int station) const
    {
        return states_.at(station).failures == 0 && states_.at(station).answered;
    }

    // Its sample at nowMs was answered.
    void Answered(int station, qint64 nowMs);
    // Its sample at nowMs was not; true at its first silence in a row (then it is down).
    bool Unanswered(int station, qint64 nowMs);
    // The line went away at nowMs: every station is down, and due at once when it is back.
    void LineLost(qint64 nowMs);

private:
    struct State {
        qint64 dueMs = 0;
        int failures = 0;       // unanswered samples in a row
        bool answered = false;  // since the line last opened
    };
    qint64 intervalMs_;
    QList<State> states_;
};
