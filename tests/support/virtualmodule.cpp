/*
 * Joins a responder to one port of a FakeSio through callbacks: bytes written to the port go
 * through Hear to the responder, and its answers are appended to the library's input. Start and
 * Stop decide whether the port can be opened and whether Hear passes anything on.
 */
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
    Serve(responder_);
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

void VirtualModule::Hear(int rate, const QByteArray &bytes)
{
    if (!running_) return;
    // Both fields must be set before the responder hears the bytes, since its ModuleHears callback
    // reads them.
    rate_ = rate;
    twoStopBits_ = (sio_.LineMode() & STOP_2) != 0;
    responder_.Hear(bytes);
}
