#pragma once
// Where the program's timers run and what time it is. The system's source runs each timer on a
// QTimer and reads the system's tick counter and date. A test hands a window a source of its own
// whose time it moves on itself, so that the window's waiting takes no real time.

#include <QObject>

#include "platform/tickclock.h"

class Timer;

class TimerSource
{
public:
    virtual ~TimerSource() = default;
    virtual TickClock &Clock() = 0;
    // The date now, in ms since the epoch: what a sample is stamped with.
    virtual qint64 MSecsSinceEpoch() = 0;
    // The timer is due its interval from now; started again, its countdown begins anew.
    virtual void Start(Timer &timer) = 0;
    virtual void Stop(Timer &timer) = 0;
};

// The system's tick counter and precise QTimers (a coarse one may fire 5 % late).
TimerSource &SystemTimers();

// A timer of a source, with as much of QTimer's interface as the tool uses.
class Timer : public QObject
{
    Q_OBJECT
public:
    explicit Timer(TimerSource &source, QObject *parent = nullptr);
    ~Timer() override;

    // As QTimer's: a running timer starts its new interval from now.
    void setInterval(int ms);
    int interval() const { return interval_; }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }
    bool isActive() const { return active_; }
    void start();
    void start(int ms);
    void stop();

    // Called by the source when the timer is due: a single-shot timer stops, then timeout.
    void Expire();

signals:
    void timeout();

private:
    TimerSource &source_;
    int interval_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
};
