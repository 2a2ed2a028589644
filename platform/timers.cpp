/*
 * Runs each Timer on a QTimer that is made as its child at the first start and reused after that.
 * Timer keeps the interval and the flags and hands starts and stops to its source; the QTimer's
 * timeout comes back through Expire, which emits the signal.
 */
#include "platform/timers.h"

#include <QDateTime>
#include <QTimer>

namespace {

class SystemTimerSource : public TimerSource
{
public:
    TickClock &Clock() override { return clock_; }
    qint64 MSecsSinceEpoch() override { return QDateTime::currentMSecsSinceEpoch(); }

    void Start(Timer &timer) override
    {
        auto *qtimer = timer.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        if (!qtimer) {
            qtimer = new QTimer(&timer);
            qtimer->setTimerType(Qt::PreciseTimer);
            QObject::connect(qtimer, &QTimer::timeout, &timer, &Timer::Expire);
        }
        // The QTimer repeats even for a single-shot Timer; Expire is what stops it.
        qtimer->start(timer.interval());
    }

    void Stop(Timer &timer) override
    {
        if (auto *qtimer = timer.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            qtimer->stop();
    }

private:
    SystemTickClock clock_;
};

}  // namespace

TimerSource &SystemTimers()
{
    static SystemTimerSource source;
    return source;
}

Timer::Timer(TimerSource &source, QObject *parent) : QObject(parent), source_(source) {}

Timer::~Timer()
{
    stop();
}

void Timer::setInterval(int ms)
{
    interval_ = ms;
    if (active_) start();
}

void Timer::start()
{
    active_ = true;
    source_.Start(*this);
}

void Timer::start(int ms)
{
    interval_ = ms;
    start();
}

void Timer::stop()
{
    if (!active_) return;
    active_ = false;
    source_.Stop(*this);
}

void Timer::Expire()
{
    if (!active_) return;
    // Stopped before the signal, so that a slot may start the timer again without this stop
    // undoing it.
    if (singleShot_) stop();
    emit timeout();
}
