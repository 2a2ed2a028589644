// How long a read takes from its button's click to the value in its field, through the real
// window against the simulated module on a pseudo-terminal at 9600 and at 115200, beside the
// floor that the design itself sets.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/frmmain.h"
#include "app/messagebox.h"
#include "serial/ccomm.h"
#include "serial/commtables.h"
#include "sim/simmoduleonpty.h"
#include "sim/simport.h"
#include "tests/support/testenv.h"

namespace {

constexpr int kReads = 40;
constexpr int kRates[] = {9600, 115200};
constexpr int kRequestBytes = 8;  // 01 03 00 28 00 01 + CRC
constexpr int kAnswerBytes = 7;   // 01 03 02 00 FD + CRC

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The clicks' times at the rate, in ms; empty when a read got no answer.
std::vector<double> Measure(int rate)
{
    SimModuleOnPty sim;
    sim.Update([rate](SimModuleCore &m) { m.SetRate(rate); });
    if (!sim.Start()) return {};
    MapPorts({{3, sim.DevicePath()}});
    frmMain window;
    window.findChild<QComboBox *>("Combt")->setCurrentText(QString::number(rate));
    window.findChild<QPushButton *>("cmdOpenPort")->click();
    window.findChild<QLineEdit *>("Slaveaddr")->setText("1");
    auto *ch1 = window.findChild<QLineEdit *>("CH1");
    auto *read = window.findChild<QPushButton *>("Command8");

    std::vector<double> ms;
    for (int i = 0; i < kReads; ++i) {
        // Clicks fall at varied points of the 50 ms polling cycle.
        QEventLoop pause;
        QTimer::singleShot(100 + (i * 37) % 50, &pause, &QEventLoop::quit);
        pause.exec();

        QEventLoop shown;
        QElapsedTimer clock;
        const auto done = QObject::connect(ch1, &QLineEdit::textChanged, [&](const QString &t) {
            if (t == "25.3") shown.quit();
        });
        QTimer::singleShot(3000, &shown, &QEventLoop::quit);
        clock.start();
        read->click();
        shown.exec();
        QObject::disconnect(done);
        if (ch1->text() != "25.3") {
            std::fprintf(stderr, "read %d at %d bit/s got no answer\n", i, rate);
            return {};
        }
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return ms;
}

void Report(int rate, const std::vector<double> &ms)
{
    const double charMs = CharTimeMs(rate, 1, false);  // 8N1
    const double wire = (kRequestBytes + kAnswerBytes) * charMs;
    const double turnaround = 3.5 * charMs + SimTurnaroundMs;
    const double floor = wire + turnaround + cComm::SilenceTimeoutMs + frmMain::ResponseDelayMs;
    const double median = Median(ms);
    std::printf("click to CH1 shown, %d reads at %d bit/s\n", kReads, rate);
    std::printf("  median %.1f ms, min %.1f ms, max %.1f ms\n", median,
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::printf(
        "  floor %.1f ms = wire %.1f + module turnaround %.1f + silence rule %u + response "
        "timer %d\n",
        floor, wire, turnaround, cComm::SilenceTimeoutMs, frmMain::ResponseDelayMs);
    std::printf("  overhead above the floor: median %.1f ms (one poll is %d ms)\n", median - floor,
                cComm::PollIntervalMs);
    // The silence rule is checked at the polls: a reception is reported at the first poll more
    // than 100 ms after the poll that read its last byte, which is the third (150 ms), and that
    // poll itself comes 0-50 ms after the byte. A pseudo-terminal delivers the request at once.
    const double poll = cComm::PollIntervalMs;
    const double quantised = 3 * poll - cComm::SilenceTimeoutMs + poll / 2 - kRequestBytes * charMs;
    std::printf("  of which the polls themselves account for %.1f ms on average\n", quantised);
}

}  // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;  // settings in a temporary folder, headless
    QApplication app(argc, argv);
    SetMessageHandler([](const MessageBoxShown &m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    });
    for (const int rate : kRates) {
        const std::vector<double> ms = Measure(rate);
        if (ms.empty()) return 1;
        Report(rate, ms);
    }
    return 0;
}
