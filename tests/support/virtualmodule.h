#pragma once
// The simulated module in virtual time: SimModuleCores on one port of a FakeSio, hearing the
// window's writes and answering into the library's input, timed as on a pseudo-terminal
// (sim/simline.h) but on the test's clock. Its interface is SimModuleOnPty's where the tests use
// it, so that a test body runs against either.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <functional>
#include <vector>

#include "sim/simline.h"
#include "sim/simmodulecore.h"
#include "tests/support/fakesio.h"
#include "tests/support/virtualtime.h"

class VirtualModule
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

    // Puts another module on the line, after those there.
    void AddModule(const SimModuleCore &module);

    void Update(int index, const std::function<void(SimModuleCore &)> &f);
    SimModuleCore State(int index) const;
    // The same for the first module.
    void Update(const std::function<void(SimModuleCore &)> &f);
    SimModuleCore State() const;

    // The request frames heard, and the bursts sent, since the last call.
    QList<QByteArray> TakeRequests();
    QList<QByteArray> TakeSent();

private:
    void Hear(int rate, const QByteArray &bytes);

    FakeSio &sio_;
    const int port_;
    std::vector<SimModuleCore> modules_ = std::vector<SimModuleCore>(1);
    QMutex lock_;  // the responder's: nothing else shares the modules here
    bool running_ = false;
    // The master's line when the request's last bytes came.
    int rate_ = 0;
    bool twoStopBits_ = false;
    SimResponder responder_;
};
