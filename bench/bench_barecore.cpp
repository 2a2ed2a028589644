// The yardstick for bench/ctl-vs-mbpoll.sh: the least a Qt command-line program does to reach a
// serial line, a QCoreApplication and one QSerialPort opened at a rate, then the exit; with
// --version, the least one does to say its version. Its time from fork to exit is what
// kt84v-ctl's start and open cannot go below. With --idle it waits in its event loop until it is
// killed: what a Qt Core program costs to stay, for bench/serve.sh.
// Usage: bench_barecore DEVICE RATE | bench_barecore --version | bench_barecore --idle

#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--version") == 0) {
        std::puts(KT84V_VERSION);
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--idle") == 0) return app.exec();
    if (argc != 3)
        qFatal(
            "Usage: bench_barecore DEVICE RATE | bench_barecore --version | bench_barecore "
            "--idle");
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    port.setBaudRate(QString::fromLatin1(argv[2]).toInt());
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "bench_barecore: %s: %s\n", argv[1], qPrintable(port.errorString()));
        return 1;
    }
    return 0;
}
