// A burst of line noise through the real window: its port open at 115200 on a pseudo-terminal
// whose other side sends random bytes as fast as the line takes them, then a read of CH1 that
// the module answers. Prints the resident memory before the noise, at its end and after the
// answer, and how long after the noise the answer was shown.
// Usage: bench_noise [seconds of noise] [seconds to wait for the answer]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include "app/frmmain.h"
#include "app/messagebox.h"
#include "sim/simmodulecore.h"
#include "tests/support/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 115200;
constexpr int kComPort = 3;
const QString kShown = QStringLiteral("25.3");  // CH1 of a module as it comes

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs the event loop until done() holds, asking every 10 ms.
void RunUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(10);
    loop.exec();
}

// The pseudo-terminal's master side, served from a thread of its own so that the line keeps
// its pace whatever the window's thread does: noise until the deadline, then the module's
// answers. A pseudo-terminal hands over each frame the tool writes in one piece.
class FarSide
{
public:
    FarSide(int master, double seconds) : master_(master), seconds_(seconds) {}

    void Run()
    {
        std::mt19937 random(84);
        char chunk[4096];
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds_);
        while (Clock::now() < deadline) {
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, 10) <= 0) continue;  // woken now and then for the deadline
            for (char &c : chunk) c = char(random());
            const ssize_t n = ::write(master_, chunk, sizeof chunk);
            if (n > 0) noiseBytes += n;
        }
        noiseEnd = Clock::now();
        noiseOver = true;

        SimModuleCore module;
        QByteArray answer;
        while (!stop) {
            pollfd p{master_, short(answer.isEmpty() ? POLLIN : POLLIN | POLLOUT), 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            if (p.revents & POLLIN) {
                char frame[256];
                const ssize_t n = ::read(master_, frame, sizeof frame);
                if (n > 0) answer += module.HandleRequest(QByteArray(frame, int(n)));
            }
            if (!answer.isEmpty() && (p.revents & POLLOUT)) {
                const ssize_t n = ::write(master_, answer.constData(), size_t(answer.size()));
                if (n > 0) answer.remove(0, int(n));
            }
        }
    }

    std::atomic<qint64> noiseBytes{0};
    std::atomic<bool> noiseOver{false};
    Clock::time_point noiseEnd;  // set before noiseOver
    std::atomic<bool> stop{false};

private:
    int master_;
    double seconds_;
};

}  // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;  // settings in a temporary folder, headless
    QApplication app(argc, argv);
    const double noiseSeconds = argc > 1 ? std::atof(argv[1]) : 30;
    const double waitSeconds = argc > 2 ? std::atof(argv[2]) : 600;
    bool messageShown = false;
    SetMessageHandler([&](const MessageBoxShown &m) {
        messageShown = true;
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    });

    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
    // The slave stays open here too, so that the master does not hang up.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    MapPorts({{kComPort, QString::fromLocal8Bit(name)}});

    frmMain window;
    window.findChild<QComboBox *>("Combt")->setCurrentText(QString::number(kRate));
    window.findChild<QPushButton *>("cmdOpenPort")->click();
    if (messageShown) return 1;
    window.findChild<QLineEdit *>("Slaveaddr")->setText("1");
    auto *ch1 = window.findChild<QLineEdit *>("CH1");
    auto *read = window.findChild<QPushButton *>("Command8");
    RunUntil([start = Clock::now()] { return Clock::now() - start > std::chrono::seconds(1); });

    const qint64 before = StatusKiB("VmRSS:");
    FarSide far(master, noiseSeconds);
    std::thread line([&] { far.Run(); });
    RunUntil([&] { return far.noiseOver.load(); });
    const qint64 atEnd = StatusKiB("VmRSS:");

    // Read as a user would: again every second while nothing is shown.
    Clock::time_point shownAt{};
    QObject::connect(ch1, &QLineEdit::textChanged, [&](const QString &text) {
        if (text == kShown) shownAt = Clock::now();
    });
    int clicks = 0;
    Clock::time_point lastClick{};
    RunUntil([&] {
        if (shownAt != Clock::time_point{}) return true;
        if (Seconds(Clock::now() - far.noiseEnd) > waitSeconds) return true;
        if (Clock::now() - lastClick >= std::chrono::seconds(1)) {
            lastClick = Clock::now();
            ++clicks;
            read->click();
        }
        return false;
    });
    const qint64 after = StatusKiB("VmRSS:");
    far.stop = true;
    line.join();

    const qint64 bytes = far.noiseBytes;
    std::printf(
        "noise for %.0f s on a pseudo-terminal, the port at %d bit/s: %lld bytes went out "
        "(%.0f kB/s)\n",
        noiseSeconds, kRate, static_cast<long long>(bytes), bytes / noiseSeconds / 1000);
    const bool answered = shownAt != Clock::time_point{};
    std::printf("  resident memory: before %.1f MB, at the end of the noise %.1f MB, %s %.1f MB\n",
                before / 1024.0, atEnd / 1024.0, answered ? "after the answer" : "after the wait",
                after / 1024.0);
    if (!answered) {
        std::printf(
            "  no answer in CH1 within %.0f s of the end of the noise; clicks of \"读取\", "
            "one a second: %d\n",
            waitSeconds, clicks);
        return 1;
    }
    std::printf(
        "  end of the noise to the answer in CH1: %.2f s; clicks of \"读取\", one a "
        "second: %d\n",
        Seconds(shownAt - far.noiseEnd), clicks);
    return 0;
}
