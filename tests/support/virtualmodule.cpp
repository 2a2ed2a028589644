#include "tests/support/virtualmodule.h"

#include "serial/commtables.h"

VirtualModule::VirtualModule(VirtualTime &time, FakeSio &sio, int port)
    : time_(time), sio_(sio), port_(port), silence_(time), turnaround_(time), pace_(time)
{
    sio_.openable.erase(port_);
    // Writes to the library's other ports go on to whoever listened before: modules on
    // other ports, or the test.
    sio_.onWrite = [this, before = sio_.onWrite](int port, int rate, const QByteArray &bytes) {
        if (port == port_) Hear(rate, bytes);
        else if (before) before(port, rate, bytes);
    };
    silence_.setSingleShot(true);
    QObject::connect(&silence_, &Timer::timeout, [this] { OnRequestEnd(); });
    turnaround_.setSingleShot(true);
    QObject::connect(&turnaround_, &Timer::timeout, [this] { StartAnswer(); });
    pace_.setInterval(1);
    QObject::connect(&pace_, &Timer::timeout, [this] { OnPaceTick(); });
}

bool VirtualModule::Start(QString *)
{
    running_ = true;
    sio_.openable.insert(port_);
    sio_.lost = false;
    return true;
}

void VirtualModule::Stop()
{
    running_ = false;
    sio_.openable.erase(port_);
    sio_.lost = true;
    sio_.input.clear();
    silence_.stop();
    turnaround_.stop();
    pace_.stop();
    request_.clear();
    answer_ = {};
}

void VirtualModule::AddModule(const SimModuleCore &module)
{
    modules_.push_back(module);
}

void VirtualModule::Update(int index, const std::function<void(SimModuleCore &)> &f)
{
    f(modules_.at(size_t(index)));
}

SimModuleCore VirtualModule::State(int index) const
{
    return modules_.at(size_t(index));
}

void VirtualModule::Update(const std::function<void(SimModuleCore &)> &f)
{
    Update(0, f);
}

SimModuleCore VirtualModule::State() const
{
    return State(0);
}

QList<QByteArray> VirtualModule::TakeRequests()
{
    return std::exchange(requests_, {});
}

QList<QByteArray> VirtualModule::TakeSent()
{
    return std::exchange(sent_, {});
}

void VirtualModule::Hear(int rate, const QByteArray &bytes)
{
    if (!running_) return;
    rate_ = rate;
    twoStopBits_ = (sio_.LineMode() & STOP_2) != 0;
    request_ += bytes;
    KeepRequestTail(request_);
    silence_.start(RequestEndSilenceMs(modules_));
}

void VirtualModule::OnRequestEnd()
{
    const QByteArray frame = std::exchange(request_, QByteArray());
    if (!answer_.bytes.isEmpty()) return;  // talking: a half-duplex module does not listen now
    requests_.append(frame);
    answer_ = AnswerBurst(modules_, frame, [this](const SimModuleCore &module) {
        return ModuleHears(module, rate_, twoStopBits_);
    });
    if (answer_.bytes.isEmpty()) return;
    sent_.append(answer_.bytes);
    turnaround_.start(answer_.delayMs);
}

void VirtualModule::StartAnswer()
{
    written_ = 0;
    answerStart_ = time_.clock.now;
    pace_.start();
}

void VirtualModule::OnPaceTick()
{
    const int due = BytesOnWire(answer_, TicksElapsed(answerStart_, time_.clock.now));
    sio_.input += answer_.bytes.mid(written_, due - written_);
    written_ = due;
    if (written_ < answer_.bytes.size()) return;
    pace_.stop();
    answer_ = {};
    for (SimModuleCore &module : modules_) module.ApplyPendingLineSettings();
}
