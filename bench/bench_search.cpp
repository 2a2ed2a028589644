// Whole searches against the simulated module on a pseudo-terminal, each timed beside its floor:
// the sum over the attempts made of the wire time of probe and answer, the module's turnaround
// and the port object's reporting delay (silence rule plus one poll).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>

#include "codec/frame.h"
#include "device/responses.h"
#include "platform/timers.h"
#include "search/cautocomm.h"
#include "serial/ccomm.h"
#include "serial/commtables.h"
#include "sim/simmoduleonpty.h"
#include "sim/simport.h"
#include "tests/support/testenv.h"

namespace {

struct Case {
    const char *name;
    int port;
    int rate;
    bool answers;
};

double AttemptFloorMs(int rate)
{
    const double charMs = CharTimeMs(rate, 1, false);
    const QByteArray probe = cAutoComm::ProbeFrame();
    const double wire = (probe.size() + ReadAnswerBytes(probe)) * charMs;
    const double turnaround = 3.5 * charMs + SimTurnaroundMs;
    return wire + turnaround + cComm::SilenceTimeoutMs + cComm::PollIntervalMs;
}

void Run(const Case &c)
{
    SimModuleOnPty sim;
    sim.Update([&](SimModuleCore &m) {
        m.SetRate(c.rate);
        m.faults.noAnswer = !c.answers;
    });
    sim.Start();
    MapPorts({{c.port, sim.DevicePath()}});

    Timer poll{SystemTimers()};
    Timer step{SystemTimers()};
    cComm comm;
    comm.InitObject(&poll);
    cAutoComm engine;
    engine.InitComm(&comm, &step, cAutoComm::ProbeFrame());

    double floor = 0;
    double fixed = 300;  // before the first attempt
    QString found = "nothing";
    QObject::connect(&engine, &cAutoComm::StartDetect, [&](int port, int rate) {
        if (port == c.port) floor += AttemptFloorMs(rate);
    });
    QObject::connect(&engine, &cAutoComm::EndDetect, [&](int port, int rate, bool ok) {
        if (ok) found = QStringLiteral("COM%1 at %2").arg(port).arg(rate);
        fixed += ok ? 300 : 10;  // from a find to its report; between attempts
    });
    QEventLoop done;
    QObject::connect(&engine, &cAutoComm::AllOK, &done, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    engine.StartAutoDetect();
    done.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf(
        "%-26s found %-16s %6.0f ms  floor %6.0f ms  ratio %.2f  (%.2f without the "
        "%3.0f ms the design fixes)\n",
        c.name, qPrintable(found), ms, floor, ms / floor, (ms - fixed) / floor, fixed);
}

}  // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;  // a temporary settings store: only the module's port exists
    QCoreApplication app(argc, argv);
    const Case cases[] = {
        {"module at 300 on COM1", 1, 300, true},
        {"module at 9600 on COM16", 16, 9600, true},
        {"module at 115200 on COM16", 16, 115200, true},
        {"no module (silent COM16)", 16, 9600, false},
    };
    for (const Case &c : cases) Run(c);
    std::printf(
        "Fixed by the search's design and not in the floor: 300 ms before the first "
        "attempt, 300 ms from a find to its report, 10 ms after each attempt without one.\n"
        "A pseudo-terminal delivers the probe at once: on a real line each attempt takes "
        "the probe's wire time longer, which the floor counts.\n");
    return 0;
}
