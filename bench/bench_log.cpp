// How the traffic log's cost per line grows with its length: appends 100 000 frame lines to a
// log view of the window's size (kept to its line limit, as in the window) and prints the time
// per append for the first and the last thousand lines, and the memory the process gained.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/trafficlog.h"
#include "tests/support/testenv.h"

namespace {

constexpr int kLines = 100000;
constexpr int kWindow = 1000;

void Report(const char *which, std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    double sum = 0;
    for (qint64 v : ns) sum += double(v);
    std::printf("%-16s mean %7.1f us   median %7.1f us   p99 %7.1f us\n", which,
                sum / double(ns.size()) / 1000.0, double(ns[ns.size() / 2]) / 1000.0,
                double(ns[ns.size() * 99 / 100]) / 1000.0);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.resize(682, 107);
    QFont font = view.font();
    font.setPointSizeF(9);
    view.setFont(font);
    PrepareLog(&view);
    view.show();
    app.processEvents();

    const long before = StatusKiB("VmRSS:");
    std::vector<qint64> first;
    std::vector<qint64> last;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kLines; ++i) {
        const QString line = QStringLiteral("01 03 02 %1 %2 79 C5")
                                 .arg((i >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                 .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
                                 .toUpper();
        QElapsedTimer one;
        one.start();
        AppendLogLine(&view, line);
        const qint64 ns = one.nsecsElapsed();
        if (i < kWindow) first.push_back(ns);
        if (i >= kLines - kWindow) last.push_back(ns);
        if (i % 100 == 0) app.processEvents();  // the view paints as it would in the window
    }
    app.processEvents();
    const long after = StatusKiB("VmRSS:");

    std::printf("traffic log: %d lines appended in %.2f s\n", kLines,
                double(total.elapsed()) / 1000);
    Report("first 1000 lines", first);
    Report("last 1000 lines", last);
    std::printf(
        "memory: %ld KiB resident before, %ld KiB after: %.1f MiB for the log's %d lines "
        "(%.0f bytes a line kept)\n",
        before, after, double(after - before) / 1024, LogLineLimit,
        double(after - before) * 1024 / LogLineLimit);
    return 0;
}
