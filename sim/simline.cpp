/*
 * Turns the bytes a master sends into paced answers from simulated modules, and gives other
 * threads locked access to those modules. Hear collects bytes until a silence ends the request;
 * the answers become one burst, which waits out its delay and is then written as its bytes fall
 * due. Non-empty bytes in answer_ mean the responder is busy, and a request that ends meanwhile is
 * dropped. Line settings changed by a request take effect once the burst is out. Serve must run
 * before either Take call, which reaches the responder through its pointer.
 */
#include "sim/simline.h"

#include <QtGlobal>
#include <cmath>
#include <utility>

#include "platform/timers.h"
#include "serial/commtables.h"
#include "sim/simmodulecore.h"

double SimCharTimeMs(const SimModuleCore &module)
{
    const double stopBits[] = {1.0, 1.5, 2.0};
    const int stop = qBound(0, module.StopIndex(), 2);
    return CharTimeMs(module.Rate(), stopBits[stop], module.ParityIndex() != 0);
}

int RequestEndSilenceMs(const std::vector<SimModuleCore> &modules)
{
    double charMs = 0;
    for (const SimModuleCore &module : modules) charMs = qMax(charMs, SimCharTimeMs(module));
    // Rounding up keeps the silence from falling short: 1.04 ms per character gives 3.64, so 4 ms.
    // With no modules it is 2 ms.
    return qMax(2, int(std::ceil(3.5 * charMs)));
}

void KeepRequestTail(QByteArray &request)
{
    constexpr int kMaxRequestSize = 256;
    if (request.size() > kMaxRequestSize) request.remove(0, request.size() - kMaxRequestSize);
}

bool ModuleHears(const SimModuleCore &module, int rate, bool twoStopBits)
{
    // Index 1, 1.5 stop bits, matches neither setting, so such a module never hears the master.
    const bool stopMatches =
        module.StopIndex() == 2 ? twoStopBits : (module.StopIndex() == 0 && !twoStopBits);
    return module.Rate() == rate && stopMatches;
}

SimBurst AnswerBurst(std::vector<SimModuleCore> &modules, const QByteArray &frame,
                     const std::function<bool(const SimModuleCore &)> &hears)
{
    SimBurst burst;
    int extraDelayMs = 0;
    for (SimModuleCore &module : modules) {
        if (!hears(module)) continue;
        const QByteArray answer = module.HandleRequest(frame);
        if (answer.isEmpty()) continue;
        if (burst.bytes.isEmpty()) burst.charMs = SimCharTimeMs(module);
        burst.bytes += module.faults.garbage + answer;
        extraDelayMs = qMax(extraDelayMs, module.faults.extraDelayMs);
    }
    burst.delayMs = SimTurnaroundMs + extraDelayMs;
    return burst;
}

int BytesOnWire(const SimBurst &burst, double elapsedMs)
{
    // Truncation leaves out a byte still in progress: 3 ms at 1.04 ms each is 2.88, so 2. The
    // burst must hold bytes, since AnswerBurst leaves charMs at 0 otherwise.
    return qMin(int(burst.bytes.size()), int(elapsedMs / burst.charMs));
}

SimResponder::SimResponder(std::vector<SimModuleCore> &modules, QMutex &lock, TimerSource &time,
                           Line line, QObject *parent)
    : QObject(parent),
      modules_(modules),
      lock_(lock),
      time_(time),
      line_(std::move(line)),
      silence_(new Timer(time, this)),
      turnaround_(new Timer(time, this)),
      pace_(new Timer(time, this))
{
    silence_->setSingleShot(true);
    connect(silence_, &Timer::timeout, this, &SimResponder::OnRequestEnd);
    turnaround_->setSingleShot(true);
    connect(turnaround_, &Timer::timeout, this, &SimResponder::StartAnswer);
    pace_->setInterval(1);
    connect(pace_, &Timer::timeout, this, &SimResponder::OnPaceTick);
}

void SimResponder::Hear(const QByteArray &bytes)
{
    request_ += bytes;
    KeepRequestTail(request_);
    QMutexLocker locker(&lock_);
    silence_->start(RequestEndSilenceMs(modules_));
}

void SimResponder::Reset()
{
    silence_->stop();
    turnaround_->stop();
    pace_->stop();
    request_.clear();
    answer_ = {};
}

void SimResponder::OnRequestEnd()
{
    // Emptied even while talking, so bytes heard during an answer do not end up in front of the
    // next request.
    const QByteArray frame = std::exchange(request_, QByteArray());
    if (!answer_.bytes.isEmpty()) return;  // talking: a half-duplex module does not listen now
    QMutexLocker locker(&lock_);
    requests.append(frame);
    answer_ = AnswerBurst(modules_, frame, line_.hears);
    if (answer_.bytes.isEmpty()) return;
    sent.append(answer_.bytes);
    turnaround_->start(answer_.delayMs);
}

void SimResponder::StartAnswer()
{
    written_ = 0;
    answerStart_ = time_.Clock().Now();
    pace_->start();
}

void SimResponder::OnPaceTick()
{
    // Counted from the start time, not from ticks, so a late tick catches up. With 5 due and 3
    // written, bytes 3 and 4 go; what write does not take is offered again next tick, and a
    // negative result counts as none.
    const int due = BytesOnWire(answer_, TicksElapsed(answerStart_, time_.Clock().Now()));
    if (due > written_)
        written_ += qMax(0, line_.write(answer_.bytes.mid(written_, due - written_)));
    if (written_ < answer_.bytes.size()) return;
    pace_->stop();
    answer_ = {};
    QMutexLocker locker(&lock_);
    for (SimModuleCore &module : modules_) module.ApplyPendingLineSettings();
}

void SimLineModules::AddModule(const SimModuleCore &module)
{
    QMutexLocker locker(&lock_);
    modules_.push_back(module);
}

void SimLineModules::Update(int index, const std::function<void(SimModuleCore &)> &f)
{
    QMutexLocker locker(&lock_);
    // f must not call back into this class, as lock_ is already held; an index out of range
    // throws.
    f(modules_.at(size_t(index)));
}

SimModuleCore SimLineModules::State(int index) const
{
    QMutexLocker locker(&lock_);
    return modules_.at(size_t(index));
}

void SimLineModules::Update(const std::function<void(SimModuleCore &)> &f)
{
    Update(0, f);
}

SimModuleCore SimLineModules::State() const
{
    return State(0);
}

QList<QByteArray> SimLineModules::TakeRequests()
{
    QMutexLocker locker(&lock_);
    return std::exchange(responder_->requests, {});
}

QList<QByteArray> SimLineModules::TakeSent()
{
    QMutexLocker locker(&lock_);
    return std::exchange(responder_->sent, {});
}
