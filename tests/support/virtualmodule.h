#pragma once
// The simulated module in virtual time: SimModuleCores on one port of a FakeSio, hearing the
// window's writes and answering into the library's input, timed as on a pseudo-terminal
// (sim/simline.h) but on the test's clock. Its interface is SimModuleOnPty's where the tests use
// it, so that a test body runs against either.

#include <QByteArray>
#include <QString>

#include "sim/simline.h"
#include "sim/simmodulecore.h"
#include "tests/support/fakesio.h"
#include "tests/support/virtualtime.h"

class VirtualModule : public SimLineModules
{
public:
    // Serves port of sio once started. The library (owned by a window's port object) must
    // outlive the module's answering: the test moves no time on once the window is gone.
    VirtualModule(VirtualTime &time, FakeSio &sio, int port);

    // The device comes: the port opens and the module answers on it. Settings made with Update
    // before are the module's power-on settings. Never fails; the result is SimModuleOnPty's.
    bool Start(QString *error = nullptr);
    // The device goes: the port no longer opens, and a tool that has it open loses it.
    void Stop();

private:
    void Hear(int rate, const QByteArray &bytes);

    FakeSio &sio_;
    const int port_;
    bool running_ = false;
    // The master's line when the request's last bytes came.
    int rate_ = 0;
    bool twoStopBits_ = false;
    SimResponder responder_;
};
