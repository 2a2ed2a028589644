// The monitor window "实时曲线" opened through the main window on COM3, the simulated module on a
// pseudo-terminal behind it.
// "rate BAUD [SECONDS]": a 0.2 s interval for that long (60 s by default); prints the samples a
// second achieved against those asked, how far the spacing strays from the interval, and the
// CPU of the GUI thread.
// "memory": stops the sampling and feeds the window's own path, as fast as it takes them, an
// hour of samples 0.2 s apart; prints the resident memory after 1, 10 and 60 minutes' worth.
// Usage: bench_monitor rate 9600|115200 [seconds] | bench_monitor memory

#include <time.h>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/frmmain.h"
#include "app/frmmonitor.h"
#include "app/messagebox.h"
#include "app/temperaturechart.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIntervalMs = 200;
constexpr int kComPort = 3;
// Samples fed between two chances for the chart to draw: 10 s worth.
constexpr int kFeedBatch = 50;

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void RunFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Nearest rank: the smallest value that at least share of them do not exceed.
double Percentile(std::vector<double> v, double share)
{
    std::sort(v.begin(), v.end());
    const auto rank = size_t(std::ceil(share * double(v.size())));
    return v[std::max<size_t>(rank, 1) - 1];
}

// Counts the times a widget was painted.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The main window with COM3 open at rate on the simulated module, and its monitor sampling
// station 1 at 0.2 s.
struct Rig {
    bool Open(int rate)
    {
        sim.Update([&](SimModuleCore &m) { m.SetRate(rate); });
        if (!sim.Start()) return false;
        MapPorts({{kComPort, sim.DevicePath()}});
        window = std::make_unique<frmMain>();
        window->findChild<QComboBox *>("Combt")->setCurrentText(QString::number(rate));
        window->findChild<QPushButton *>("cmdOpenPort")->click();
        window->findChild<QLineEdit *>("Slaveaddr")->setText("1");
        window->OpenMonitor();
        monitor = window->Monitor();
        if (!monitor) return false;
        monitor->findChild<QComboBox *>("cboInterval")
            ->setCurrentIndex(int(frmMonitor::Intervals().indexOf(kIntervalMs)));
        chartPaints = new PaintCounter(monitor->findChild<TemperatureChart *>()->viewport());
        return monitor->Sampler().Running();
    }

    SimModuleOnPty sim;  // outlives the window that has its device open
    std::unique_ptr<frmMain> window;
    frmMonitor *monitor = nullptr;
    PaintCounter *chartPaints = nullptr;
};

// |spacing - interval| of consecutive times in ms.
void PrintJitter(const char *what, const std::vector<double> &times)
{
    std::vector<double> strays;
    for (size_t i = 1; i < times.size(); ++i)
        strays.push_back(std::abs(times[i] - times[i - 1] - kIntervalMs));
    std::printf(
        "  jitter |spacing - %d ms| of the %s: median %.2f ms, 99th percentile %.2f ms, "
        "largest %.2f ms\n",
        kIntervalMs, what, Percentile(strays, 0.5), Percentile(strays, 0.99),
        *std::max_element(strays.begin(), strays.end()));
}

int MeasureRate(int rate, double seconds)
{
    Rig rig;
    if (!rig.Open(rate)) return 1;
    RunFor(1);  // past the first samples at the new interval

    std::vector<double> times;     // as the sample records it, ms since the epoch
    std::vector<double> arrivals;  // when it reached the window, ms on the steady clock
    int missed = 0;
    const auto counting = QObject::connect(
        &rig.monitor->Sampler(), &MonitorSampler::Sampled, [&](const MonitorReading &reading) {
            times.push_back(double(reading.sample.msecsSinceEpoch));
            arrivals.push_back(Seconds(Clock::now().time_since_epoch()) * 1000);
            if (!reading.failures.isEmpty()) ++missed;
        });
    const int paintsBefore = rig.chartPaints->paints;
    const double threadBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processBefore = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const Clock::time_point start = Clock::now();
    RunFor(seconds);
    const double elapsed = Seconds(Clock::now() - start);
    const double thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
    const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    QObject::disconnect(counting);
    if (times.size() < 2) {
        std::fprintf(stderr, "%zu samples in %.0f s\n", times.size(), elapsed);
        return 1;
    }

    const double asked = 1000.0 / kIntervalMs;
    const double achieved = double(times.size()) / elapsed;
    std::printf("monitor at a %.1f s interval for %.1f s, %d bit/s, simulated module:\n",
                kIntervalMs / 1000.0, elapsed, rate);
    std::printf(
        "  samples: %zu (%d with a miss), %.3f a second of %.0f asked: %.3f (goal >= 0.98)\n",
        times.size(), missed, achieved, asked, achieved / asked);
    PrintJitter("sample times as recorded (whole ms)", times);
    PrintJitter("arrivals in the window (steady clock)", arrivals);
    // The simulated module answers from a thread of its own in this process: the GUI thread's
    // own CPU time is the tool's.
    std::printf(
        "  CPU of the GUI thread (CLOCK_THREAD_CPUTIME_ID of the main thread): %.2f %% of one "
        "core (goal < 5 %%); whole process, the module's thread included: %.2f %%\n",
        100 * thread / elapsed, 100 * process / elapsed);
    std::printf("  chart drawn %d times\n", rig.chartPaints->paints - paintsBefore);
    return 0;
}

// Lets the chart draw what has been fed: the events posted meanwhile, until a paint, a few
// rounds at most.
void LetDraw(const PaintCounter &counter)
{
    const int before = counter.paints;
    for (int round = 0; round < 10 && counter.paints == before; ++round)
        QCoreApplication::processEvents();
}

int MeasureMemory()
{
    Rig rig;
    if (!rig.Open(115200)) return 1;
    rig.monitor->findChild<QPushButton *>("cmdPause")->click();
    rig.monitor->findChild<QPushButton *>("cmdClear")->click();
    if (rig.monitor->Sampler().Running()) return 1;
    LetDraw(*rig.chartPaints);

    const int paintsBefore = rig.chartPaints->paints;
    const qint64 before = StatusKiB("VmRSS:");
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    const int marks[] = {300, 3000, 18000};
    qint64 resident[3] = {};
    int kept[3] = {};
    double cpu[3] = {};  // GUI thread's, at each mark
    const double cpuBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    // The nth sample, with values as a module gives them, in tenths, moving slowly.
    const auto feed = [&](int n) {
        MonitorReading reading;
        reading.sample.msecsSinceEpoch = t0 + qint64(n - 1) * kIntervalMs;
        reading.sample.values[Ch1] = std::round(253 + 5 * std::sin(n / 300.0)) / 10;
        reading.sample.values[Ch2] = std::round(-200 + 3 * std::sin(n / 70.0)) / 10;
        emit rig.monitor->Sampler().Sampled(reading);
    };
    int mark = 0;
    for (int n = 1; n <= marks[2]; ++n) {
        feed(n);
        if (n % kFeedBatch == 0 || n == marks[mark]) LetDraw(*rig.chartPaints);
        if (n == marks[mark]) {
            resident[mark] = StatusKiB("VmRSS:");
            kept[mark] = rig.monitor->History().Size();
            cpu[mark] = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            ++mark;
        }
    }

    // With the hour on screen, drawn after every sample as the live monitor draws it.
    constexpr int drawnEach = 300;
    const double drawnBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int n = marks[2] + 1; n <= marks[2] + drawnEach; ++n) {
        feed(n);
        LetDraw(*rig.chartPaints);
    }
    const double msDrawnEach =
        1000 * (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - drawnBefore) / drawnEach;

    std::printf(
        "monitor memory, samples 0.2 s apart fed through the window (chart drawn every %d "
        "samples, %d draws):\n",
        kFeedBatch, rig.chartPaints->paints - paintsBefore);
    std::printf("  resident before the first sample: %lld kB\n", static_cast<long long>(before));
    for (int i = 0; i < 3; ++i) {
        const int fed = marks[i] - (i > 0 ? marks[i - 1] : 0);
        const double msEach = 1000 * (cpu[i] - (i > 0 ? cpu[i - 1] : cpuBefore)) / fed;
        std::printf(
            "  after %5d samples (%2d min): %lld kB resident, %d samples kept; GUI thread "
            "%.2f ms of CPU a sample since the figure before\n",
            marks[i], marks[i] * kIntervalMs / 60000, static_cast<long long>(resident[i]), kept[i],
            msEach);
    }
    std::printf(
        "  the hour on screen, drawn after each of %d samples more: GUI thread %.2f ms of CPU a "
        "sample, %.2f %% of one core at %.1f s (goal < 5 %%)\n",
        drawnEach, msDrawnEach, 100 * msDrawnEach / kIntervalMs, kIntervalMs / 1000.0);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;  // settings and HOME in a temporary folder, headless
    QApplication app(argc, argv);
    bool messageShown = false;
    SetMessageHandler([&](const MessageBoxShown &m) {
        messageShown = true;
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    });

    int result = 2;
    if (argc >= 3 && std::strcmp(argv[1], "rate") == 0)
        result = MeasureRate(std::atoi(argv[2]), argc > 3 ? std::atof(argv[3]) : 60);
    else if (argc == 2 && std::strcmp(argv[1], "memory") == 0) result = MeasureMemory();
    else
        std::fprintf(stderr, "usage: %s rate 9600|115200 [seconds] | %s memory\n", argv[0],
                     argv[0]);
    return messageShown ? 1 : result;
}
