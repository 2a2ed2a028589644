/*
 * Samples the module at an interval, each sample being a chain of requests that takes one turn in
 * a shared queue. A tick queues a sample; StartSample gives its first request, and TakeAnswer
 * turns each result into the next request, or an empty array that ends the chain. The steps run
 * from the channels to the module temperature, if asked for, and then the ID, if still wanted.
 * due_ marks a sample waiting and onLine_ one in progress, and both can be true at once.
 */
#include "app/monitorsampler.h"

#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "platform/timers.h"

MonitorSampler::MonitorSampler(RequestQueue &queue, TimerSource &time, QObject *parent)
    : QObject(parent), time_(time), queue_(queue), intervalTimer_(new Timer(time, this))
{
    intervalTimer_->setInterval(1000);
    connect(intervalTimer_, &Timer::timeout, this, &MonitorSampler::Tick);
}

MonitorSampler::~MonitorSampler()
{
    // The queued lambdas capture this, so they are withdrawn before the object goes; the queue
    // must still be alive here.
    Stop();
}

void MonitorSampler::SetIntervalMs(int ms)
{
    intervalTimer_->setInterval(ms);
}

void MonitorSampler::Start()
{
    running_ = true;
    toldBehind_ = false;
    idWanted_ = true;
    intervalTimer_->start();
    // Needs running_ set above, or Tick would return without queuing anything.
    Tick();
}

void MonitorSampler::Stop()
{
    running_ = false;
    due_ = false;
    onLine_ = false;
    intervalTimer_->stop();
    queue_.Withdraw(this);
}

void MonitorSampler::Tick()
{
    if (!running_) return;
    if (onLine_) {
        // The line is slower than the interval: the next sample follows this one at once.
        if (!toldBehind_) emit BehindInterval();
        toldBehind_ = true;
    }
    // However many ticks pass, at most one sample waits behind the one on the line.
    if (due_) return;
    due_ = true;
    queue_.Put(RequestQueue::Transactions{
        this, [this] { return StartSample(); },
        [this](const TransactionResult &result) { return TakeAnswer(result); },
        [this](const QByteArray &frame) { emit Frame(frame, FrameKind::Sent); }});
}

QByteArray MonitorSampler::StartSample()
{
    due_ = false;
    onLine_ = true;
    reading_ = MonitorReading();
    reading_.sample.msecsSinceEpoch = time_.MSecsSinceEpoch();
    step_ = Channels;
    return RequestFrame();
}

const MonitorRead &MonitorSampler::StepRead() const
{
    // The ModuleId step has no MonitorRead: RequestFrame and TakeAnswer handle it before they come
    // here.
    return step_ == Channels ? ChannelsRead() : ModuleTemperatureRead();
}

QByteArray MonitorSampler::RequestFrame() const
{
    if (step_ == ModuleId) return RegisterRequest(station_, Fn::ReadRegisters, Reg::RandomId, 1);
    const ReadBlock &block = StepRead().block;
    return RegisterRequest(station_, Fn::ReadRegisters, block.first, quint16(block.count));
}

QByteArray MonitorSampler::TakeAnswer(const TransactionResult &result)
{
    for (const QByteArray &piece : result.dropped) emit Frame(piece, FrameKind::Dropped);
    if (!result.answer.isEmpty()) emit Frame(result.answer, FrameKind::Received);
    MonitorSample &sample = reading_.sample;
    if (step_ == ModuleId) {
        // Only the picture's title needs the ID: a read that fails is no miss, nor asked again.
        idWanted_ = false;
        if (result.outcome == Outcome::Ok) emit ModuleIdRead(ReadAnswerRegister(result.answer, 0));
    } else if (result.outcome != Outcome::Ok) {
        reading_.failures << result;
    } else {
        const QList<MonitorChannel> &channels = StepRead().channels;
        for (int i = 0; i < channels.size(); ++i)
            SetReading(sample, channels.at(i), ReadAnswerRegister(result.answer, i));
    }
    // Asked even when the channels failed, so one reading can hold two failures.
    if (step_ == Channels && moduleTemperature_) {
        step_ = ModuleTemp;
        return RequestFrame();
    }
    if (step_ != ModuleId && idWanted_ && reading_.failures.isEmpty()) {
        step_ = ModuleId;
        return RequestFrame();
    }
    // Cleared before the signal, so that a slot calling Tick is not counted as falling behind.
    onLine_ = false;
    emit Sampled(reading_);
    return {};
}
