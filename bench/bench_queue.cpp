// The request queue on a port with two stations, one of which does not answer: rounds of a read
// of CH1 and CH2 from each, back to back, through the simulated module on a pseudo-terminal.
// Prints a round's time against the answering station's read alone and the silent one's time-out:
// the silent station may cost its time-out and no more (no quiet wait after it, none before the
// answering station's next read).
// Usage: bench_queue BAUD [ROUNDS]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "device/registermap.h"
#include "device/requests.h"
#include "master/requestqueue.h"
#include "platform/timers.h"
#include "serial/ccomm.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/testenv.h"

namespace {

constexpr int kComPort = 3;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QByteArray ReadTemps(int station)
{
    return RegisterRequest(station, Fn::ReadRegisters, Reg::Ch1Temp, 2);
}

// Each round the requests one after the other, as soon as the round before has ended; the
// rounds' times in ms. False when a round ended otherwise than expected.
bool Rounds(RequestQueue &queue, const QList<QByteArray> &requests, int rounds,
            QList<Outcome> expected, std::vector<double> &times)
{
    QEventLoop loop;
    QElapsedTimer clock;
    bool sound = true;
    int done = 0;
    std::function<void()> next = [&] {
        clock.start();
        queue.PutSequence(&queue, requests, [&](const QList<TransactionResult> &results) {
            times.push_back(clock.nsecsElapsed() / 1e6);
            QList<Outcome> outcomes;
            for (const TransactionResult &r : results) outcomes << r.outcome;
            sound = sound && outcomes == expected;
            if (++done < rounds) next();
            else loop.quit();
        });
    };
    next();
    loop.exec();
    return sound;
}

}  // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;  // the settings and the line's state in a folder of its own
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: bench_queue BAUD [ROUNDS]\n");
        return 2;
    }
    const int rate = std::atoi(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;

    SimModuleOnPty sim;
    sim.Update([rate](SimModuleCore &m) { m.SetRate(rate); });
    QString why;
    if (!sim.Start(&why)) {
        std::fprintf(stderr, "bench_queue: %s\n", qPrintable(why));
        return 1;
    }
    MapPorts({{kComPort, sim.DevicePath()}});
    cComm port;
    if (port.OpenComm(kComPort, rate, 0, 0) != cComm::OpenOk) {
        std::fprintf(stderr, "bench_queue: cannot open %s\n", qPrintable(sim.DevicePath()));
        return 1;
    }
    RequestQueue queue(port, SystemTimers());

    std::vector<double> alone;
    std::vector<double> both;
    const bool soundAlone = Rounds(queue, {ReadTemps(1)}, rounds, {Outcome::Ok}, alone);
    const bool soundBoth =
        Rounds(queue, {ReadTemps(1), ReadTemps(2)}, rounds, {Outcome::Ok, Outcome::NoAnswer}, both);
    if (!soundAlone || !soundBoth) {
        std::fprintf(stderr, "bench_queue: a read did not end as it should\n");
        return 1;
    }
    const double read = Median(alone);
    const int timeout = queue.TimeoutMs(ReadTemps(2), 0);
    const double round = Median(both);
    std::printf("two stations at %d baud, one silent, %d rounds back to back (medians):\n", rate,
                rounds);
    std::printf("  the answering station's read alone   %7.2f ms\n", read);
    std::printf("  the silent station's time-out        %7d ms\n", timeout);
    std::printf("  a round of both                      %7.2f ms\n", round);
    std::printf("  round / (read + time-out): %.3f (goal within 5 %%: 0.95-1.05)\n",
                round / (read + timeout));
    return 0;
}
