// kt84v-serve: polls a plant's lines of KT84-V modules and serves their readings to Prometheus
// and, with [mqtt], publishes them to a broker, until it is asked to stop.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/standardoptions.h"
#include "platform/stopsignals.h"
#include "serve/linepoller.h"
#include "serve/metricsserver.h"
#include "serve/mqttbridge.h"
#include "serve/readings.h"
#include "serve/serveconfig.h"
#include "serve/servelog.h"

namespace {

// The process's exit status, one for each stage that can fail, so that a script can tell them
// apart.
enum Exit : int { ExitOk = 0, ExitConfig = 1, ExitListen = 2, ExitSpool = 3 };

// Builds everything first, starts the lines last, and runs until the event loop ends. The order of
// the locals matters: they are destroyed in reverse, so the pollers and their threads go before
// the bridge, the spool and the readings they use.
int Serve(const ServeConfig &config)
{
    PlantReadings readings(config);
    Spool spool;
    std::unique_ptr<MqttBridge> mqtt;
    if (config.mqtt) {
        QString error;
        if (!spool.Open(config.mqtt->spool, config.mqtt->spoolLimitBytes, error)) {
            ServeLog(QStringLiteral("cannot open the spool %1: %2").arg(config.mqtt->spool, error));
            return ExitSpool;
        }
        mqtt = std::make_unique<MqttBridge>(config, spool);
    }
    // Asks the bridge anew at each call; without [mqtt] there is none and the text is empty.
    MetricsServer metrics(config.name, readings, [&mqtt]() -> QByteArray {
        return mqtt ? MqttMetricsText(mqtt->Stats()) : QByteArray();
    });
    QString error;
    // Done before any line starts, so an address already in use ends the program without a serial
    // port having been touched.
    if (!metrics.Listen(config.metricsHost, config.metricsPort, error)) {
        ServeLog(QStringLiteral("cannot listen on %1:%2 for the metrics: %3")
                     .arg(config.metricsHost)
                     .arg(config.metricsPort)
                     .arg(error));
        return ExitListen;
    }
    // Held by pointer because a LinePoller, with its mutex and constant members, cannot be moved
    // when the vector grows.
    std::vector<std::unique_ptr<LinePoller>> pollers;
    for (int i = 0; i < config.lines.size(); ++i) {
        // The index ties a poller to its line in the readings, so both must follow the order of
        // config.lines.
        pollers.push_back(std::make_unique<LinePoller>(config.lines.at(i), i, config.intervalMs,
                                                       readings,
                                                       mqtt ? mqtt->Events() : StationEvents()));
    }
    if (!QuitOnSignals([&] {
            for (auto &poller : pollers) poller->Stop();
            QCoreApplication::quit();
        }))
        ServeLog(QStringLiteral("cannot take stop signals; it ends only when killed"));
    int stations = 0;
    for (const LineConfig &line : config.lines) stations += int(line.stations.size());
    ServeLog(QStringLiteral("%1 %2 (%3): %4 line(s), %5 station(s); metrics at %6:%7/metrics")
                 .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                      config.name)
                 .arg(config.lines.size())
                 .arg(stations)
                 .arg(config.metricsHost)
                 .arg(metrics.Port()));
    for (auto &poller : pollers) poller->Start();
    // The bridge gets plain pointers, which the vector goes on owning; they hold until the end of
    // this function.
    if (mqtt) {
        QList<LinePoller *> lines;
        for (auto &poller : pollers) lines.append(poller.get());
        mqtt->Start(lines);
    }
    QCoreApplication::exec();
    // All are asked to stop before the first is waited for, so the lines close side by side and
    // the wait is that of the slowest, not the sum. A second Stop after the signal's does no harm.
    for (auto &poller : pollers) poller->Stop();
    for (auto &poller : pollers) poller->Wait();
    // Follows the waits: no line's thread is left by now to send the bridge another event.
    if (mqtt) mqtt->Close();
    ServeLog(QStringLiteral("stopped, every port closed"));
    return ExitOk;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt84v-serve"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT84V_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Polls the KT84-V modules of the lines that FILE names, serves their readings to "
        "Prometheus at /metrics and, with [mqtt], publishes them to a broker."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"config", "The configuration file.", "FILE"},
        {"check", "Read the configuration, say what it polls, and exit."},
    });
    // A status here means the standard options have settled the run, and the program ends with it.
    if (const auto status = ReadStandardOptions(parser)) return *status;
    if (!parser.positionalArguments().isEmpty())
        return UsageError(
            parser,
            QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
    if (!parser.isSet("config"))
        return UsageError(parser, QStringLiteral("--config FILE is needed"));
    ServeConfig config;
    QString error;
    if (!ReadServeConfig(parser.value("config"), config, error)) {
        ServeLog(error);
        return ExitConfig;
    }
    // Ends before Serve, so a check opens no port, no spool and no listener.
    if (parser.isSet("check")) {
        std::fputs(PlanText(config).toUtf8().constData(), stdout);
        return ExitOk;
    }
    return Serve(config);
}
