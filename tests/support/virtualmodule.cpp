#include "tests/support/virtualmodule.h"

#include "serial/commtables.h"

VirtualModule::VirtualModule(VirtualTime &time, FakeSio &sio, int port)
    : sio_(sio),
      port_(port),
      responder_(
          modules_, lock_, time,
          {[this](const SimModuleCore &module) { return ModuleHears(module, rate_, twoStopBits_); },
           [this](const QByteArray &bytes) {
               sio_.input += bytes;
               return int(bytes.size());
           }})
{
    sio_.openable.erase(port_);
    // Writes to the library's other ports go on to whoever listened before: modules on
    // other ports, or the test.
    sio_.onWrite = [this, before = sio_.onWrite](int port, int rate, const QByteArray &bytes) {
        if (port == port_) Hear(rate, bytes);
        else if (before) before(port, rate, bytes);
    };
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
    responder_.Reset();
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
    return std::exchange(responder_.requests, {});
}

QList<QByteArray> VirtualModule::TakeSent()
{
    return std::exchange(responder_.sent, {});
}

void VirtualModule::Hear(int rate, const QByteArray &bytes)
{
    if (!running_) return;
    rate_ = rate;
    twoStopBits_ = (sio_.LineMode() & STOP_2) != 0;
    responder_.Hear(bytes);
}
