// kt84v-serve on a plant of simulated modules: lines on pseudo-terminals and one behind ser2net
// over RFC 2217, a silent station, an open sensor, a device server that is not there and a line
// whose simulator ends and starts again, scraped by Prometheus itself, whose HTTP API must give
// back the modules' temperatures with their labels.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrlQuery>

#include "tests/support/deviceserver.h"
#include "tests/support/plant.h"
#include "tests/support/testenv.h"

namespace {

// Prometheus on 127.0.0.1 scraping target every second, its data in the test's folder.
class Prometheus
{
public:
    // Returns true only once /-/ready has answered, so a caller can query straight away. On
    // failure error holds either the missing-program text or the output of the last attempt only.
    bool Start(quint16 target, QString &error)
    {
        const QString program = QStandardPaths::findExecutable("prometheus");
        if (program.isEmpty()) {
            error = "prometheus is not installed";
            return false;
        }
        const QString folder = TestRoot() + "/prometheus";
        QDir().mkpath(folder + "/data");
        WriteFile(folder + "/prometheus.yml",
                  QString("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                          "scrape_configs:\n  - job_name: kt84v-serve\n    static_configs:\n"
                          "      - targets: ['127.0.0.1:%1']\n")
                      .arg(target)
                      .toUtf8());
        // A port another run took in the meantime is tried again with another.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // FreePort only names a port and does not hold it, so another process can bind it
            // before Prometheus does. Each attempt therefore asks for a new one, and port_ has to
            // be set before Url() is used.
            port_ = FreePort();
            // Prometheus logs to stderr. Merging the channels puts that log into the readAll()
            // below, which is what error reports.
            process_.setProcessChannelMode(QProcess::MergedChannels);
            process_.start(program, {"--config.file=" + folder + "/prometheus.yml",
                                     "--storage.tsdb.path=" + folder + "/data",
                                     QString("--web.listen-address=127.0.0.1:%1").arg(port_)});
            QElapsedTimer waited;
            waited.start();
            // A Prometheus that exits, for instance because its port is taken, ends the wait at
            // once and the next attempt follows. One that runs but never becomes ready uses the
            // full 30 s, so five such attempts take about 150 s.
            while (waited.elapsed() < 30000 && process_.state() != QProcess::NotRunning) {
                if (!Get(Url("/-/ready")).isEmpty()) return true;
                QTest::qWait(200);
            }
            // Read before EndAll(), while the output of this attempt is still there to be taken.
            error = QString::fromUtf8(process_.readAll());
            process_.EndAll();
        }
        return false;
    }
    // The result of an instant query, each series as its labels and value.
    QJsonArray Query(const QString &query)
    {
        QUrlQuery q;
        q.addQueryItem("query", query);
        QUrl url = Url("/api/v1/query");
        url.setQuery(q);
        // A reply that is empty or not JSON falls through every step as an empty value and gives
        // an empty array. Callers see that as no series, so a loop that polls simply tries again.
        return QJsonDocument::fromJson(Get(url)).object()["data"].toObject()["result"].toArray();
    }

private:
    QUrl Url(const QString &path) const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(port_).arg(path));
    }
    TestProcess process_;
    quint16 port_ = 0;
};

// "line=a station=1 id=1000 channel=ch1 job=kt84v-serve: 25.3", the instance left out.
QStringList Described(const QJsonArray &result)
{
    QStringList series;
    for (const QJsonValue &item : result) {
        const QJsonObject metric = item["metric"].toObject();
        QStringList labels;
        // The fixed order makes the text independent of the order of labels in the reply. A label
        // the series lacks is skipped, so a station without an ID reads "line=a station=4
        // job=kt84v-serve: 0".
        for (const char *name : {"line", "station", "id", "channel", "module", "job"}) {
            if (metric.contains(name))
                labels << QString("%1=%2").arg(name, metric[name].toString());
        }
        // An instant query gives a value as a pair, the timestamp and then the sample as a string,
        // such as [1700000000, "25.3"]. Element 1 is compared as text, without rounding.
        series << labels.join(' ') + ": " + item["value"].toArray().at(1).toString();
    }
    // The order of series in a reply is not relied on. Expected lists have to be written in this
    // same string order, or they never match.
    series.sort();
    return series;
}

// QSerialPort opens a device exclusively, so success means no other such user still holds it. The
// port is closed again when the local object goes out of scope.
bool PortOpens(const QString &device)
{
    QSerialPort port(device);
    return port.open(QIODevice::ReadWrite);
}

}  // namespace

class TestServePlant : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void metricsPortTaken();
    void fleetInPrometheus();
    void lineComesBack();
};

void TestServePlant::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");  // a line on stdout or stderr
    // An empty config means that --config names a file that does not exist, and "-" means that
    // --config is not passed at all. In said, %1 stands for the path of the file, known only when
    // the test runs.
    const QByteArray good = "[serve]\nname=p\n[line a]\nport=/dev/null\nstations=1-2\n";
    QTest::newRow("check")
        << QStringList{"--check"} << good << 0
        << "line a: /dev/null, 9600 baud, 1 stop bit, parity none: stations 1, 2";
    QTest::newRow("bad value") << QStringList{"--check"}
                               << QByteArray("[line a]\nport=p\nstations=x\n") << 1
                               << "kt84v-serve: %1:3: stations: station addresses";
    QTest::newRow("no file") << QStringList{"--check"} << QByteArray() << 1
                             << "kt84v-serve: %1: cannot be read";
    QTest::newRow("no config") << QStringList() << QByteArray("-") << 1
                               << "kt84v-serve: --config FILE is needed";
}

void TestServePlant::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, config);
    QFETCH(int, status);
    QFETCH(QString, said);
    const QString path = TestRoot() + "/check.ini";
    // All rows share this path, so the file of the row before has to go, or "no file" would find a
    // readable one.
    QFile::remove(path);
    if (!config.isEmpty() && config != "-") QVERIFY(WriteFile(path, config));
    if (config != "-") arguments << "--config" << path;
    const ProgramRun run =
        RunProgram(KT84V_SERVE_PROGRAM, arguments, QProcessEnvironment::systemEnvironment(), 20000);
    QCOMPARE(run.status, status);
    // arg() is called only where there is a %1 to fill, since Qt warns about a missing
    // placeholder.
    const QString expected = said.contains("%1") ? said.arg(path) : said;
    QVERIFY2((run.out + run.err).contains(expected), qPrintable(run.out + run.err));
    // A file that does not hold is one line that names it.
    if (said.contains("%1")) QCOMPARE(run.err.count('\n'), 1);
}

void TestServePlant::metricsPortTaken()
{
    QTcpServer holder;
    // Without a port number the system picks a free one. holder keeps listening until the test
    // returns, so the port is surely taken while the program runs.
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    const QString path = TestRoot() + "/taken.ini";
    QVERIFY(WriteFile(path, QString("[serve]\nmetrics=127.0.0.1:%1\n[line a]\nport=/dev/null\n"
                                    "stations=1\n")
                                .arg(holder.serverPort())
                                .toUtf8()));
    const ProgramRun run = RunProgram(KT84V_SERVE_PROGRAM, {"--config", path},
                                      QProcessEnvironment::systemEnvironment(), 20000);
    // A port that cannot be bound ends with 2, a faulty configuration in commandLine() with 1.
    QCOMPARE(run.status, 2);
    QVERIFY2(
        run.err.contains(
            QString("cannot listen on 127.0.0.1:%1 for the metrics: ").arg(holder.serverPort())),
        qPrintable(run.err));
}

void TestServePlant::fleetInPrometheus()
{
    const QString root = TestRoot();
    TestProcess simA, simB, simC;
    // IDs count up from --id in the order of the addresses: stations 1, 2 and 3 report 1000, 1001
    // and 1002.
    QVERIFY(StartSim(simA, {"--address", "1,2,3", "--id", "1000", "--link", root + "/line-a"}));
    QVERIFY(StartSim(simB, {"--address", "5,6", "--id", "2000", "--baud", "19200"}));
    QVERIFY(StartSim(
        simC, {"--address", "7,8", "--id", "3000", "--ch1", "30.5", "--link", root + "/line-c"}));
    // Opens the sensor of channel 2 at address 3. Station 3 then has no ch2 temperature in the
    // list below and is the one series with kt84v_sensor_fault at 1.
    simA.write("open 2@3\n");
    // Started at 9600 while the simulator and line b are both set to 19200, so the rate has to be
    // changed through the connection before stations 5 and 6 can be read.
    DeviceServer ser2net(SimDevice(simB), 9600);  // RFC 2217 sets the line's rate
    QString why;
    QVERIFY2(ser2net.Start(&why), qPrintable(why));
    const quint16 nobody = FreePort();
    Serve serve;
    // Line a asks for stations 1-4 but its simulator holds 1-3, which makes station 4 the silent
    // one. Line d points at a port where nothing listens. Metrics port 0 lets the system choose,
    // and serve.Port() passes the choice on to Prometheus.
    QVERIFY2(serve.Start(QString("[serve]\nname=hall-2\ninterval=0.5\nmetrics=127.0.0.1:0\n"
                                 "[line a]\nport=%1/line-a\nstations=1-4\nname.3=boiler return\n"
                                 "[line b]\nport=%2\nbaud=19200\nstations=5,6\n"
                                 "[line c]\nport=%1/line-c\nstations=7-8\n"
                                 "[line d]\nport=rfc2217://127.0.0.1:%3\nstations=9\n")
                             .arg(root, ser2net.Rfc2217Target())
                             .arg(nobody)
                             .toUtf8(),
                         why),
             qPrintable(why));
    Prometheus prometheus;
    QVERIFY2(prometheus.Start(serve.Port(), why), qPrintable(why));

    const QStringList temperatures = {
        "line=a station=1 id=1000 channel=ch1 job=kt84v-serve: 25.3",
        "line=a station=1 id=1000 channel=ch2 job=kt84v-serve: -20",
        "line=a station=2 id=1001 channel=ch1 job=kt84v-serve: 25.3",
        "line=a station=2 id=1001 channel=ch2 job=kt84v-serve: -20",
        "line=a station=3 id=1002 channel=ch1 module=boiler return job=kt84v-serve: 25.3",
        "line=b station=5 id=2000 channel=ch1 job=kt84v-serve: 25.3",
        "line=b station=5 id=2000 channel=ch2 job=kt84v-serve: -20",
        "line=b station=6 id=2001 channel=ch1 job=kt84v-serve: 25.3",
        "line=b station=6 id=2001 channel=ch2 job=kt84v-serve: -20",
        "line=c station=7 id=3000 channel=ch1 job=kt84v-serve: 30.5",
        "line=c station=7 id=3000 channel=ch2 job=kt84v-serve: -20",
        "line=c station=8 id=3001 channel=ch1 job=kt84v-serve: 30.5",
        "line=c station=8 id=3001 channel=ch2 job=kt84v-serve: -20",
    };
    QElapsedTimer waited;
    waited.start();
    QStringList got;
    // The first scrapes can come before every station has been read, so the whole list is polled
    // until it matches exactly. The last result stays in got for the failure message.
    while ((got = Described(prometheus.Query("kt84v_temperature_celsius"))) != temperatures &&
           waited.elapsed() < 60000)
        QTest::qWait(500);
    QVERIFY2(got == temperatures, qPrintable(got.join('\n') + "\n" + serve.Log()));
    // A comparison in a query filters: only series for which it holds come back. Equality with
    // this one entry also shows that no other channel reports a fault.
    QCOMPARE(Described(prometheus.Query("kt84v_sensor_fault == 1")),
             QStringList{"line=a station=3 id=1002 channel=ch2 module=boiler return "
                         "job=kt84v-serve: 1"});
    QCOMPARE(Described(prometheus.Query("kt84v_up == 0")),
             (QStringList{"line=a station=4 job=kt84v-serve: 0",
                          "line=d station=9 job=kt84v-serve: 0"}));
    // Line a counts as up although its station 4 is silent; only line d, whose port never opened,
    // is down.
    QCOMPARE(Described(prometheus.Query("kt84v_line_up")),
             (QStringList{"line=a job=kt84v-serve: 1", "line=b job=kt84v-serve: 1",
                          "line=c job=kt84v-serve: 1", "line=d job=kt84v-serve: 0"}));
    // This series is Prometheus's own and says that its last scrape of the target succeeded.
    QCOMPARE(Described(prometheus.Query("up")), QStringList{"job=kt84v-serve: 1"});

    // The scrape as promtool reads it.
    const QByteArray scrape = serve.Metrics();
    const QString said = PromtoolProblems(scrape);
    QVERIFY2(said.isEmpty(), qPrintable(said + "\n" + scrape));

    // A stop closes every port: each can be opened again at once.
    QElapsedTimer stopping;
    stopping.start();
    serve.Process().terminate();
    QVERIFY(serve.Process().waitForFinished(10000));
    qInfo("kt84v-serve ended %lld ms after SIGTERM", stopping.elapsed());
    // A process killed by the signal would give CrashExit, so a normal exit with 0 shows that
    // SIGTERM was handled.
    QCOMPARE(serve.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.Process().exitCode(), 0);
    QVERIFY(serve.Log().contains("stopped, every port closed"));
    // The simulators of lines a and c still run, so their links still lead to a device. Line b's
    // device is in use by the device server and is not tried.
    QVERIFY(PortOpens(root + "/line-a"));
    QVERIFY(PortOpens(root + "/line-c"));
    // The device server that is not there was said once, not at every attempt.
    QCOMPARE(serve.Log().count(QString("line d: ")), 1);
}

void TestServePlant::lineComesBack()
{
    const QString link = TestRoot() + "/line-back";
    // Held by pointer so that a second simulator can take the place of the first on the same link.
    auto sim = std::make_unique<TestProcess>();
    QVERIFY(StartSim(*sim, {"--address", "1,2", "--link", link}));
    Serve serve;
    QString why;
    QVERIFY2(serve.Start(QString("[serve]\ninterval=0\nmetrics=127.0.0.1:0\n[line a]\nport=%1\n"
                                 "stations=1,2\n")
                             .arg(link)
                             .toUtf8(),
                         why),
             qPrintable(why));
    const QString up = "kt84v_up{line=\"a\",station=\"2\"}";
    // Station 2 has to be up before the line is cut, or the later zeros would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(serve.Value(up), QString("1"), 30000);

    sim->EndAll();  // the adapter pulled: the device and its link are gone
    QTRY_COMPARE_WITH_TIMEOUT(serve.Value("kt84v_line_up{line=\"a\"}"), QString("0"), 30000);
    // Compared once, without waiting: as soon as the line shows 0, its stations have to show 0
    // too.
    QCOMPARE(serve.Value(up), QString("0"));
    // The temperature series has to vanish rather than keep its last value. 23101 is the ID
    // station 2 has when the simulator is started without --id.
    QVERIFY(serve
                .Value("kt84v_temperature_celsius{line=\"a\",station=\"2\",id=\"23101\","
                       "channel=\"ch1\"}")
                .isEmpty());
    QTest::qWait(3000);  // a few reopening attempts, each failing alike

    // Another module in its place, as a replaced one: its own ID on the series.
    sim = std::make_unique<TestProcess>();
    QVERIFY(StartSim(*sim, {"--address", "1,2", "--link", link, "--ch1", "40", "--id", "5000"}));
    QTRY_COMPARE_WITH_TIMEOUT(serve.Value("kt84v_line_up{line=\"a\"}"), QString("1"), 90000);
    // Station 2 is the second address, so its ID is 5000 + 1. The value is read from the metrics
    // text, where it is "40.0"; Prometheus would print it as 40.
    QTRY_COMPARE_WITH_TIMEOUT(serve.Value("kt84v_temperature_celsius{line=\"a\",station=\"2\","
                                          "id=\"5001\",channel=\"ch1\"}"),
                              QString("40.0"), 30000);
    const QString log = serve.Log();
    QVERIFY2(log.contains("line a station 2: up (a new module: it was ID 23101)"), qPrintable(log));
    // The loss and the retrying are each logged once, however many attempts failed during the wait
    // above.
    QCOMPARE(log.count("went away"), 1);
    QCOMPARE(log.count("trying again"), 1);
    // One opening at the start and one after the return; failed attempts do not count as open.
    QVERIFY2(log.count(" open, ") == 2, qPrintable(log));
    // How many requests the loss cuts off depends on timing, so only a minimum is fixed. A missing
    // series gives an empty string, which toInt() turns into 0, and the check fails.
    QVERIFY(serve.Value("kt84v_requests_total{line=\"a\",outcome=\"port_lost\"}").toInt() >= 1);
}

KT84V_TEST_MAIN(QCoreApplication, TestServePlant)
#include "tst_serve_plant.moc"
