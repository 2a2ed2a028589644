/*
 * Starts the simulator and kt84v-serve as child processes and learns from their output where to
 * reach them. Serve::Start finds the metrics port in the program's stderr; Metrics and Value build
 * their requests on that port, so Start comes first. Start and Log both append to log_, so nothing
 * read is lost between them.
 */
#include "tests/support/plant.h"

#include <unistd.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include "tests/support/loopback.h"

bool StartSim(TestProcess &sim, const QStringList &arguments)
{
    sim.setWorkingDirectory(TestRoot());
    sim.start(KT84V_SIM_PROGRAM, arguments);
    return sim.waitForReadyRead(10000);
}

QString SimDevice(TestProcess &sim)
{
    return QString::fromUtf8(sim.readLine()).trimmed();
}

quint16 FreePort()
{
    quint16 port = 0;
    const int socket = BoundLoopbackSocket(port);
    if (socket >= 0) ::close(socket);
    return port;
}

QByteArray Get(const QUrl &url)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(10000);
    QNetworkReply *reply = network.get(request);
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    // A transfer timeout also ends in finished, so a silent server cannot hold this loop; the body
    // is then empty.
    wait.exec();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : "";
    reply->deleteLater();
    return body;
}

bool Eventually(const std::function<bool()> &done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    // done is asked before the time is looked at, so it runs at least once, even with ms 0.
    while (!done()) {
        if (waited.elapsed() > ms) return false;
        QTest::qWait(100);
    }
    return true;
}

bool Serve::Start(const QByteArray &config, QString &error)
{
    const QString path = TestRoot() + "/serve.ini";
    if (!WriteFile(path, config)) return false;
    process_.setReadChannel(QProcess::StandardError);
    process_.start(KT84V_SERVE_PROGRAM, {"--config", path});
    static const QRegularExpression at("metrics at 127\\.0\\.0\\.1:(\\d+)/metrics");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && port_ == 0) {
        process_.waitForReadyRead(200);
        log_ += QString::fromUtf8(process_.readAllStandardError());
        const QRegularExpressionMatch m = at.match(log_);
        if (m.hasMatch()) port_ = quint16(m.captured(1).toInt());
        if (process_.state() == QProcess::NotRunning) break;
    }
    error = log_;
    return port_ != 0;
}

QByteArray Serve::Metrics()
{
    return Get(QUrl(QString("http://127.0.0.1:%1/metrics").arg(port_)));
}

QString Serve::Value(const QString &series)
{
    for (const QByteArray &line : Metrics().split('\n')) {
        // The space ends the name, so asking for kt84v_up does not find kt84v_up_total.
        if (line.startsWith(series.toUtf8() + ' '))
            return QString::fromUtf8(line.mid(series.size() + 1));
    }
    return {};
}

QString Serve::Log()
{
    log_ += QString::fromUtf8(process_.readAllStandardError());
    return log_;
}
