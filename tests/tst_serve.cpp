// kt84v-serve's parts that need no line: its configuration file, the schedule of a line's
// stations on a clock of the test's, and the metrics text, checked by Prometheus's own promtool.

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include "device/registermap.h"
#include "serial/porttable.h"
#include "serve/inifile.h"
#include "serve/metrics.h"
#include "serve/schedule.h"
#include "serve/serveconfig.h"
#include "tests/support/serveini.h"
#include "tests/support/testenv.h"

namespace {

// A station sampled with its registers as given, its ID known.
StationReading Sampled(int address, qint16 ch1, qint16 ch2, qint16 moduleTemp)
{
    // Fields not set here, the name among them, keep the defaults of StationReading, so a test
    // that needs a name sets it on the copy it gets back.
    StationReading s;
    s.address = address;
    s.up = true;
    // The ID follows from the address, so station 1 carries id=1001 in the label sets expected
    // further down.
    s.id = quint16(1000 + address);
    s.ch1 = ch1;
    s.ch2 = ch2;
    s.moduleTemp = moduleTemp;
    // Milliseconds since the epoch with a fraction that is not zero: it has to come out as
    // 1799000000.123 seconds, so a rounding to whole seconds would show.
    s.sampledAtMs = 1799000000123;
    return s;
}

// The series of text named name, each as its labels and value: "line=a,station=1 25.3".
QStringList Series(const QByteArray &text, const QString &name)
{
    QStringList series;
    // The label block is optional, so a series without labels matches too. The name is escaped and
    // the pattern anchored at both ends: asking for kt84v_request_duration_seconds does not bring
    // in its _bucket, _sum or _count, and the lines that start with a hash fall through.
    const QRegularExpression sample("^" + QRegularExpression::escape(name) +
                                    "(?:\\{(.*)\\})? (\\S+)$");
    for (const QByteArray &line : text.split('\n')) {
        const QRegularExpressionMatch m = sample.match(QString::fromUtf8(line));
        if (!m.hasMatch()) continue;
        QString labels = m.captured(1);
        // Dropping the quotes keeps the expected strings readable, but it also hides how quotes
        // inside a value were escaped. labelsEscaped therefore looks at the raw text instead.
        labels.remove('"');
        // A series without labels gives a blank and then its value.
        series << labels + ' ' + m.captured(2);
    }
    return series;
}

}  // namespace

// Qt Test runs the private slots as test functions, one with a _data partner once for each row of
// it. The class has no fields, so a test builds its own configuration, schedule or readings and
// depends on no other. The schedule tests pass the time in as a number, which lets ten minutes of
// polling run without waiting.
class TestServe : public QObject
{
    Q_OBJECT
private slots:
    void iniLines_data();
    void iniLines();
    void configRead();
    void configRefused_data();
    void configRefused();
    void linkToAnotherLinesDevice();
    void planSaysWhatItPolls();
    void backoff_data();
    void backoff();
    void stationsTakeTurns();
    void gridKeptAndRestarted();
    void silentStationSlowsNoOther();
    void lineLostTakesEveryStationDown();
    void faultIsNoTemperature();
    void downStationShowsOnlyItsState();
    void labelsEscaped();
    void countersAndHistogram();
    void promtoolPasses();
};

void TestServe::iniLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("entries");  // section:key=value, each then a space
    // A semicolon or hash starts a comment after a blank and is plain text inside a word: in
    // "j=a;b # c" the value keeps ";b" and ends before the hash.
    QTest::newRow("comments") << QByteArray("; top\n# also\n[s]\nk=v ; c\nj=a;b # c\n")
                              << "s:k=v s:j=a;b";
    // The two blanks inside the section's name fold into one, while those at either end of a name,
    // key or value go.
    QTest::newRow("blanks around")
        << QByteArray("  [ line  a ]  \n  k  =  v w  \n\n") << "line a:k=v w";
    // The byte order mark has to go before the first line is read, or [s] would not start with its
    // bracket; the carriage return must not end up in the value.
    QTest::newRow("CRLF and BOM") << QByteArray("\xEF\xBB\xBF[s]\r\nk=v\r\n") << "s:k=v";
    // The first equals sign splits the line, later ones belong to the value.
    QTest::newRow("value with =") << QByteArray("[s]\nk=a=b\n") << "s:k=a=b";
    // An empty value is an entry like others, not a line to skip or refuse.
    QTest::newRow("empty value") << QByteArray("[s]\nk=\n") << "s:k=";
    QTest::newRow("hash inside a word") << QByteArray("[s]\nname=a#1\n") << "s:name=a#1";
}

void TestServe::iniLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, entries);
    QList<IniSection> sections;
    QString error;
    QVERIFY2(ParseIni("f", text, sections, error), qPrintable(error));
    // Sections and entries are flattened in the order they were read, so the comparison covers the
    // order too. A section without entries leaves no trace here.
    QStringList got;
    for (const IniSection &s : sections) {
        for (const IniEntry &e : s.entries) got << s.name + ':' + e.key + '=' + e.value;
    }
    QCOMPARE(got.join(' '), entries);
}

void TestServe::configRead()
{
    ServeConfig config;
    QString error;
    QVERIFY2(Parse("[serve]\nname=hall-2 ; the poller\ninterval=0.25\nmetrics=[::1]:9900\n"
                   "[line boiler-room]\nport=rfc2217://10.0.0.5:4001\nbaud=19200\nstop-bits=2\n"
                   "parity=Even\nstations=1-3,12,2\nname.12=boiler return\ntimeout=250\n"
                   "[line b]\nport=/dev/ttyUSB1\nstations=7\n",
                   config, error),
             qPrintable(error));
    QCOMPARE(config.name, QString("hall-2"));
    // The file gives seconds, the configuration holds milliseconds: 0.25 becomes 250.
    QCOMPARE(config.intervalMs, 250);
    // The brackets keep the colons of an IPv6 address apart from the one before the port; they are
    // not part of the host.
    QCOMPARE(config.metricsHost, QString("::1"));
    QCOMPARE(config.metricsPort, quint16(9900));
    QCOMPARE(config.lines.size(), 2);
    const LineConfig &a = config.lines.at(0);
    QCOMPARE(a.name, QString("boiler-room"));
    QCOMPARE(a.port, QString("rfc2217://10.0.0.5:4001"));
    QCOMPARE(a.line.rate, 19200);
    QVERIFY(a.line.twoStopBits);
    // Parity is held as a number, 2 for even and 0 for none. The file says "Even", so case does
    // not matter.
    QCOMPARE(a.line.parity, 2);
    QCOMPARE(a.timeoutMs, 250);
    // "1-3,12,2" opens into 1, 2, 3 and 12: the second mention of 2 is dropped without an error,
    // and name.12 lands on station 12 alone.
    QStringList stations;
    for (const StationConfig &s : a.stations)
        stations << QString("%1:%2").arg(s.address).arg(s.name);
    QCOMPARE(stations.join(','), QString("1:,2:,3:,12:boiler return"));
    // What is not given: the defaults.
    const LineConfig &b = config.lines.at(1);
    QCOMPARE(b.line.rate, 9600);
    QVERIFY(!b.line.twoStopBits);
    QCOMPARE(b.line.parity, 0);
    // Zero stands for a time-out that was not given. A file cannot ask for it, since timeout=0 is
    // among the refused rows below.
    QCOMPARE(b.timeoutMs, 0);
    // The same object is filled a second time, so these defaults also show that nothing of the
    // first file stays behind, such as its interval of 250.
    QVERIFY(Parse(kLine, config, error));
    QCOMPARE(config.intervalMs, 5000);
    QCOMPARE(config.metricsHost, QString("127.0.0.1"));
    QCOMPARE(config.metricsPort, quint16(9884));
    // The default name is not fixed, so the test asks no more than that there is one.
    QVERIFY(!config.name.isEmpty());
}

void TestServe::configRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");  // the start of the one line that names it
    QTest::newRow("unknown key") << "[serve]\nintervall=5\n" + kLine
                                 << "serve.ini:2: intervall: unknown key";
    QTest::newRow("unknown line key") << kLine + "speed=9600\n"
                                      << "serve.ini:4: speed: unknown key";
    QTest::newRow("unknown section")
        << "[server]\n" + kLine << "serve.ini:1: [server]: unknown section";
    QTest::newRow("key before a section")
        << "name=x\n" + kLine << "serve.ini:1: name: a key before any [section]";
    QTest::newRow("no key=value") << "[serve]\nname\n" + kLine
                                  << "serve.ini:2: expected key=value or [section]";
    QTest::newRow("header not closed") << QByteArray("[serve\n") << "serve.ini:1: a section header";
    QTest::newRow("interval negative")
        << "[serve]\ninterval=-1\n" + kLine << "serve.ini:2: interval: seconds";
    // A day has 86400 seconds, so this is the first whole second past the limit.
    QTest::newRow("interval past a day")
        << "[serve]\ninterval=86401\n" + kLine << "serve.ini:2: interval: seconds";
    QTest::newRow("metrics without port")
        << "[serve]\nmetrics=127.0.0.1\n" + kLine << "serve.ini:2: metrics: HOST:PORT";
    // The form HOST:PORT is right here, but the host has to be a numeric address.
    QTest::newRow("metrics host name")
        << "[serve]\nmetrics=example.org:80\n" + kLine << "serve.ini:2: metrics: HOST:PORT";
    // One past the largest port: cut to 16 bits without a check it would become port 0 and be
    // accepted.
    QTest::newRow("metrics port 65536")
        << "[serve]\nmetrics=127.0.0.1:65536\n" + kLine << "serve.ini:2: metrics: HOST:PORT";
    QTest::newRow("name with slash")
        << "[serve]\nname=a/b\n" + kLine << "serve.ini:2: name: a name";
    QTest::newRow("rate the module lacks") << kLine + "baud=12345\n"
                                           << "serve.ini:4: baud: 12345";
    QTest::newRow("stop bits") << kLine + "stop-bits=1.5\n"
                               << "serve.ini:4: stop-bits: 1 or 2";
    QTest::newRow("parity") << kLine + "parity=mark\n"
                            << "serve.ini:4: parity: none, odd or even";
    // The range is refused as a whole for its first address, although 1 to 3 would be valid.
    QTest::newRow("station 0") << QByteArray("[line a]\nport=p\nstations=0-3\n")
                               << "serve.ini:3: stations: station addresses 1-247";
    QTest::newRow("station 248") << QByteArray("[line a]\nport=p\nstations=248\n")
                                 << "serve.ini:3: stations: station addresses 1-247";
    QTest::newRow("backward range") << QByteArray("[line a]\nport=p\nstations=8-1\n")
                                    << "serve.ini:3: stations: station addresses";
    QTest::newRow("name of no station") << kLine + "name.2=x\n"
                                        << "serve.ini:4: name.2: station 2 is not in stations=";
    QTest::newRow("key twice") << kLine + "stations=2\n"
                               << "serve.ini:4: stations: given twice";
    // A missing key has no line of its own, so the error points to the header of the section that
    // lacks it.
    QTest::newRow("no port") << QByteArray("[line a]\nstations=1\n")
                             << "serve.ini:1: [line a]: no port= given";
    QTest::newRow("no stations") << QByteArray("[line a]\nport=p\n")
                                 << "serve.ini:1: [line a]: no stations= given";
    QTest::newRow("bad device server") << QByteArray("[line a]\nport=tcp://host\nstations=1\n")
                                       << "serve.ini:2: port: a device server";
    QTest::newRow("line name with slash") << QByteArray("[line a/b]\nport=p\nstations=1\n")
                                          << "serve.ini:1: [line a/b]: a line's name";
    QTest::newRow("line twice") << kLine + "[line a]\nport=q\nstations=1\n"
                                << "serve.ini:4: [line a]: a second line of this name";
    QTest::newRow("one port, two lines")
        << kLine + "[line b]\nport=/dev/ttyUSB0\nstations=2\n"
        << "serve.ini:4: [line b]: /dev/ttyUSB0 is another line's port already";
    // DefaultPortDevice(5) is the device that COM5 names. Where the two are spelled differently,
    // comparing the texts would let both lines open one port; the error quotes the second line's
    // own spelling.
    QTest::newRow("a COM number and its device")
        << "[line a]\nport=" + DefaultPortDevice(5).toUtf8() +
               "\nstations=1\n[line b]\nport=COM5\nstations=2\n"
        << "serve.ini:4: [line b]: COM5 is another line's port already";
    QTest::newRow("timeout") << kLine + "timeout=0\n"
                             << "serve.ini:4: timeout: a time-out";
    // What is wrong with the file as a whole is said without a line number.
    QTest::newRow("no lines") << QByteArray("[serve]\nname=x\n") << "serve.ini: no [line NAME]";
    // The byte 0xFF does not occur in UTF-8 at all, so this text cannot be decoded.
    QTest::newRow("not UTF-8") << QByteArray("[serve]\nname=\xff\n") << "serve.ini: not UTF-8";
}

void TestServe::configRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    ServeConfig config;
    QString said;
    QVERIFY(!Parse(text, config, said));
    // Comparing just the start leaves the rest of the wording free to change, while file, line and
    // key stay fixed.
    QVERIFY2(said.startsWith(error), qPrintable(said));
    QVERIFY(!said.contains('\n'));
}

// A link and the device it names are one port.
void TestServe::linkToAnotherLinesDevice()
{
    // An empty ordinary file takes the device's place: what counts is that two paths lead to it.
    const QString device = TestRoot() + "/ttyUSB7";
    QVERIFY(WriteFile(device, ""));
    // QFile::link takes the existing file first and the new link second.
    QVERIFY(QFile::link(device, TestRoot() + "/by-id-adapter"));
    // Windows makes a shortcut, which names no serial device.
    if (QFileInfo(TestRoot() + "/by-id-adapter").canonicalFilePath() !=
        QFileInfo(device).canonicalFilePath())
        QSKIP("links here are shortcuts, not symbolic links");
    ServeConfig config;
    QString error;
    QVERIFY(!Parse(QString("[line a]\nport=%1\nstations=1\n[line b]\nport=%2/by-id-adapter\n"
                           "stations=2\n")
                       .arg(device, TestRoot())
                       .toUtf8(),
                   config, error));
    QVERIFY2(error.startsWith("serve.ini:4: [line b]: ") && error.contains("another line's port"),
             qPrintable(error));
}

void TestServe::planSaysWhatItPolls()
{
    ServeConfig config;
    QString error;
    QVERIFY(
        Parse("[serve]\nname=p\ninterval=2\n[line a]\nport=/dev/ttyUSB9\nbaud=19200\n"
              "stations=1-2\nname.2=return\n[line b]\nport=COM5\nstations=3\n",
              config, error));
    // A COM number's device is named where it is another name (Linux), not where it is COMn.
    const QString com5 =
        DefaultPortDevice(5) == "COM5" ? QString("COM5") : "COM5 (" + DefaultPortDevice(5) + ")";
    // The text is compared whole, so the defaults of line b show in it, and so does the wording:
    // "stations" for two addresses and "station" for one, with a name in parentheses where there
    // is one.
    QCOMPARE(PlanText(config),
             QString("poller p: metrics at http://127.0.0.1:9884/metrics, a sample of each module "
                     "every 2 s\nline a: /dev/ttyUSB9, 19200 baud, 1 stop bit, parity none: "
                     "stations 1, 2 (return)\nline b: " +
                     com5 + ", 9600 baud, 1 stop bit, parity none: station 3\n"));
}

void TestServe::backoff_data()
{
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<QList<qint64>>("waits");  // after 1, 2, 3 ... failures
    // Doubling an interval of 0 would stay at 0, so the waits start from 1000 ms. After 32000 the
    // next would be 64000, which is cut to 60000.
    QTest::newRow("back to back") << qint64(0) << QList<qint64>{1000,  2000,  4000,  8000,
                                                                16000, 32000, 60000, 60000};
    // The first wait is the interval itself; 40000 doubled is 80000 and again cut to 60000.
    QTest::newRow("5 s") << qint64(5000) << QList<qint64>{5000, 10000, 20000, 40000, 60000, 60000};
    // An interval above the cap is kept as it is. Cut to 60000, a silent station would be asked
    // more often than one that answers.
    QTest::newRow("2 min") << qint64(120000) << QList<qint64>{120000, 120000};
}

void TestServe::backoff()
{
    QFETCH(qint64, intervalMs);
    QFETCH(QList<qint64>, waits);
    StationSchedule schedule(1, intervalMs, 0);
    qint64 now = 0;
    for (int i = 0; i < waits.size(); ++i) {
        QCOMPARE(BackoffMs(intervalMs, i + 1), waits.at(i));
        // The schedule asks a silent station again after that wait, and is down from the first.
        QCOMPARE(schedule.Unanswered(0, now), i == 0);
        QVERIFY(!schedule.Up(0));
        QCOMPARE(schedule.DueMs(0), now + waits.at(i));
        // The clock jumps to the due time, so failures follow one another exactly as the schedule
        // asks: in the 5 s row at 0, 5000, 15000 and 35000.
        now = schedule.DueMs(0);
    }
    schedule.Answered(0, now + 15);
    QVERIFY(schedule.Up(0));
    // After a silence the next sample counts from the answer and not from the times the back-off
    // had set.
    QCOMPARE(schedule.DueMs(0), now + 15 + intervalMs);
    QCOMPARE(schedule.Unanswered(0, now + 20), true);  // the back-off starts over
    QCOMPARE(schedule.DueMs(0), now + 20 + waits.first());
}

void TestServe::stationsTakeTurns()
{
    // With an interval of 0 a station is due again as soon as it has answered. Station 0 answers
    // at 10 while 1 and 2 have been due since 0, so they go first; without that rule station 0
    // could hold the line.
    StationSchedule schedule(3, 0, 0);
    QList<int> order;
    for (qint64 now = 0; now < 120; now += 20) {
        const int next = schedule.Next();
        QVERIFY(schedule.DueMs(next) <= now);
        order << next;
        schedule.Answered(next, now + 10);
    }
    QCOMPARE(order, (QList<int>{0, 1, 2, 0, 1, 2}));
}

void TestServe::gridKeptAndRestarted()
{
    StationSchedule schedule(1, 1000, 0);
    schedule.Answered(0, 30);  // a sample that took 30 ms keeps the grid
    QCOMPARE(schedule.DueMs(0), 1000);
    // The answer comes 40 ms late, yet the next sample is due at 2000 and not at 2040: due times
    // build on one another, so delays do not add up.
    schedule.Answered(0, 1040);
    QCOMPARE(schedule.DueMs(0), 2000);
    // The next point of the grid would be 3000, which is past already.
    schedule.Answered(0, 3500);  // a line that fell behind: at once, not a burst to catch up
    QCOMPARE(schedule.DueMs(0), 3500);
    schedule.Unanswered(0, 3600);
    // The silence at 3600 had set the due time to 4600. The new one is 4620 + 1000 = 5620.
    schedule.Answered(0, 4620);  // back after a silence: a new grid from its answer
    QCOMPARE(schedule.DueMs(0), 5620);
}

// Eight stations back to back on a clock of the test's: an answered sample takes 40 ms, a silent
// one its 120 ms time-out. Over ten minutes the seven answering stations lose less than 1 % of
// their samples to the silent eighth.
void TestServe::silentStationSlowsNoOther()
{
    // Counts the answered samples of ten minutes; a silent of -1 matches no station, so then all
    // of them answer.
    const auto run = [](int stations, int silent) {
        StationSchedule schedule(stations, 0, 0);
        int answered = 0;
        for (qint64 now = 0; now < 10 * 60 * 1000;) {
            const int next = schedule.Next();
            // The clock moves forward when the next station is not due yet, and stays put when
            // that station has been waiting already.
            now = std::max(now, schedule.DueMs(next));
            if (next == silent) {
                now += 120;
                schedule.Unanswered(next, now);
            } else {
                now += 40;
                schedule.Answered(next, now);
                ++answered;
            }
        }
        return answered;
    };
    // Without a silent station 600000 ms at 40 ms a sample make 15000. The waits of the silent one
    // grow to a minute, so it is asked about 15 times at 120 ms, which costs some 45 samples where
    // 150 are allowed.
    const int alone = run(7, -1);
    const int beside = run(8, 7);
    QVERIFY2(
        beside >= alone * 0.99 && beside <= alone,
        qPrintable(
            QString("%1 samples beside the silent station, %2 without").arg(beside).arg(alone)));
}

void TestServe::lineLostTakesEveryStationDown()
{
    StationSchedule schedule(2, 5000, 0);
    // One station is up and the other already silent once, so the loss of the line is tried on
    // both states.
    schedule.Answered(0, 10);
    schedule.Unanswered(1, 20);
    schedule.LineLost(7000);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(!schedule.Up(i));
        QCOMPARE(schedule.DueMs(i), 7000);  // at once when the line is back
    }
    // Back on the line, a first silence is a first: the back-off starts from its beginning.
    QVERIFY(schedule.Unanswered(1, 7100));
    // Had the silence before the loss still counted, this would be the second failure and the wait
    // 10000 ms.
    QCOMPARE(schedule.DueMs(1), 7100 + 5000);
}

void TestServe::faultIsNoTemperature()
{
    LineReading line;
    line.name = "a";
    line.up = true;
    line.stations = {Sampled(1, 253, SensorFault, SensorFault)};
    const QByteArray text = MetricsText("p", {line});
    QCOMPARE(Series(text, "kt84v_temperature_celsius"),
             QStringList{"line=a,station=1,id=1001,channel=ch1 25.3"});
    QCOMPARE(Series(text, "kt84v_sensor_fault"),
             (QStringList{"line=a,station=1,id=1001,channel=ch1 0",
                          "line=a,station=1,id=1001,channel=ch2 1",
                          "line=a,station=1,id=1001,channel=module 1"}));
    // A faulty sensor leaves its temperature series out altogether: a 0 there would read as a real
    // temperature.
    QCOMPARE(Series(text, "kt84v_module_temperature_celsius"), QStringList());
    QVERIFY(!text.contains("-204.8"));
    // Tenths stay tenths: -0.1 and -200.0, never -0.10000001.
    line.stations = {Sampled(1, -1, -2000, 0)};
    QCOMPARE(Series(MetricsText("p", {line}), "kt84v_temperature_celsius"),
             (QStringList{"line=a,station=1,id=1001,channel=ch1 -0.1",
                          "line=a,station=1,id=1001,channel=ch2 -200.0"}));
}

void TestServe::downStationShowsOnlyItsState()
{
    LineReading line;
    line.name = "a";
    StationReading down = Sampled(2, 253, 254, 300);
    down.up = false;  // answered once, silent since
    // Nothing but the address is set: a station that has not answered since the start.
    StationReading never;
    never.address = 3;
    line.stations = {down, never};
    const QByteArray text = MetricsText("p", {line});
    for (const char *name :
         {"kt84v_temperature_celsius", "kt84v_sensor_fault", "kt84v_module_temperature_celsius"})
        QCOMPARE(Series(text, name), QStringList());
    QCOMPARE(Series(text, "kt84v_up"), (QStringList{"line=a,station=2 0", "line=a,station=3 0"}));
    // The time of the last sample outlives the silence, so it can be seen how old it is. The
    // station without a sample has no such series, not one at 0, which would mean 1970.
    QCOMPARE(Series(text, "kt84v_sample_timestamp_seconds"),
             QStringList{"line=a,station=2 1799000000.123"});
    QCOMPARE(Series(text, "kt84v_line_up"), QStringList{"line=a 0"});
}

void TestServe::labelsEscaped()
{
    LineReading line;
    line.name = "a";
    StationReading s = Sampled(1, 1, 2, 3);
    // A quote, a backslash and a line break are the characters that need escaping in a label's
    // value; a raw line break would cut the sample in two.
    s.name = "boiler \"return\" \\ hall\nb";
    line.stations = {s};
    const QByteArray text = MetricsText("hall \"2\"", {line});
    // In a raw string \n is a backslash and an n, the two characters expected in the output.
    QVERIFY(text.contains(R"(module="boiler \"return\" \\ hall\nb",channel="ch1"} 0.1)"));
    QVERIFY(text.contains(R"(kt84v_serve_info{name="hall \"2\"",version=")" KT84V_VERSION "\"} 1"));
}

void TestServe::countersAndHistogram()
{
    LineReading line;
    line.name = "a";
    // The counts are indexed by outcome. Two are set, and the other three still have to appear
    // with 0, so that a series exists before its first event.
    line.requests[int(RequestOutcome::Ok)] = 7;
    line.requests[int(RequestOutcome::PortLost)] = 1;
    // Buckets are cumulative and include their upper bound: 0.005 and 0.01 make 2 at le=0.01, 0.03
    // makes 3 from 0.05 on, 0.6 makes 4 at 1, and 3.0 shows up at +Inf alone.
    for (const double seconds : {0.005, 0.01, 0.03, 0.6, 3.0}) line.durations.Add(seconds);
    const QByteArray text = MetricsText("p", {line});
    QCOMPARE(Series(text, "kt84v_requests_total"),
             (QStringList{"line=a,outcome=ok 7", "line=a,outcome=no_answer 0",
                          "line=a,outcome=bad_answer 0", "line=a,outcome=exception 0",
                          "line=a,outcome=port_lost 1"}));
    QCOMPARE(Series(text, "kt84v_request_duration_seconds_bucket"),
             (QStringList{"line=a,le=0.01 2", "line=a,le=0.025 2", "line=a,le=0.05 3",
                          "line=a,le=0.1 3", "line=a,le=0.25 3", "line=a,le=0.5 3", "line=a,le=1 4",
                          "line=a,le=2 4", "line=a,le=+Inf 5"}));
    QCOMPARE(Series(text, "kt84v_request_duration_seconds_count"), QStringList{"line=a 5"});
    // The five durations add up to 3.645, to be printed without a tail of binary rounding.
    QCOMPARE(Series(text, "kt84v_request_duration_seconds_sum"), QStringList{"line=a 3.645"});
}

void TestServe::promtoolPasses()
{
    LineReading a;
    a.name = "a";
    a.up = true;
    StationReading named = Sampled(1, 253, SensorFault, 300);
    named.name = "boiler return";
    StationReading down;
    down.address = 4;
    a.stations = {named, Sampled(2, -200, 0, SensorFault), down};
    a.durations.Add(0.02);
    // Line b has no stations, requests or durations, so the text is also checked with empty lists
    // and zero counts.
    LineReading b;
    b.name = "b";
    const QByteArray text = MetricsText("hall-2", {a, b});
    const QString said = PromtoolProblems(text);
    QVERIFY2(said.isEmpty(), qPrintable(said + "\n" + text));
}

// The .moc file has to be included after this, since the Q_OBJECT class is defined in a .cpp file
// and not in a header.
KT84V_TEST_MAIN(QCoreApplication, TestServe)
#include "tst_serve.moc"
