// The monitor window "实时曲线" on the main window's open port, against the simulated module on
// a pseudo-terminal, over real timers with generous margins.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <algorithm>
#include <csignal>
#include <limits>

#include "app/frmmain.h"
#include "app/frmmonitor.h"
#include "app/module1.h"
#include "app/placement.h"
#include "codec/frame.h"
#include "device/registermap.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/windowrig.h"

namespace {

constexpr int kWaitMs = 20000;

// The main window with COM3 open at the rate on the simulated module, and its monitor.
struct MonitorRig {
    bool Open(int rateIndex = 5)
    {
        sim.Update([&](SimModuleCore &m) {
            m.SetRate(ModuleBaudRate(rateIndex));  // the rate list is the module's
            m.SetMeasured(1, 253);
            m.SetMeasured(2, -200);
        });
        if (!sim.Start()) return false;
        MapPorts({{3, sim.DevicePath()}});
        window = std::make_unique<frmMain>();
        Set(*window, QStringLiteral("Combt=#%1").arg(rateIndex));
        OpenPort(*window);
        return Find(*window, "cmdClosePort")->isEnabled();
    }
    frmMonitor *OpenMonitor(int intervalMs)
    {
        window->OpenMonitor();
        frmMonitor *monitor = window->Monitor();
        if (!monitor) return nullptr;
        auto *interval = monitor->findChild<QComboBox *>("cboInterval");
        interval->setCurrentIndex(int(frmMonitor::Intervals().indexOf(intervalMs)));
        return monitor;
    }
    // "记录..." into path on the open monitor; whether it records.
    bool Record(const QString &path)
    {
        SetSaveFileHandler([&](const QString &, const QString &) { return path; });
        Control<QPushButton>("cmdRecord")->click();
        SetSaveFileHandler({});
        return window->Monitor()->Recording();
    }
    template <typename T = QWidget>
    T *Control(const QString &name)
    {
        return window->Monitor()->findChild<T *>(name);
    }

    MessageRecorder messages;
    SimModuleOnPty sim;
    std::unique_ptr<frmMain> window;
};

QList<qint64> Gaps(const QList<QPointF> &points)
{
    QList<qint64> gaps;
    for (int i = 1; i < points.size(); ++i) gaps << qint64(points[i].x() - points[i - 1].x());
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}

QStringList FileLines(const QString &path)
{
    return QString::fromUtf8(ReadFile(path)).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class TestFrmMonitor : public QObject
{
    Q_OBJECT
private slots:
    void samplesAtTheInterval_data();
    void samplesAtTheInterval();
    void valuesLikeAFrameEnd();
    void gapsAndMisses();
    void currentShowsTheLastSample();
    void saysWhatItWatches();
    void startFolder_data();
    void startFolder();
    void placedBesideTheMainWindow_data();
    void placedBesideTheMainWindow();
    void slowerThanTheInterval();
    void clickBetweenSamples();
    void clicksOnALateModule();
    void records();
    void recordRefused_data();
    void recordRefused();
    void recordWriteFails();
    void recordReaderGoes();
    void portLost();
    void needsAnOpenPort();
    void closingTheWindowCompletesTheRecord();
    void savesTheLog();
};

void TestFrmMonitor::samplesAtTheInterval_data()
{
    QTest::addColumn<int>("rateIndex");
    QTest::newRow("9600") << 5;
    QTest::newRow("115200") << 11;
}

void TestFrmMonitor::samplesAtTheInterval()
{
    QFETCH(int, rateIndex);
    MonitorRig rig;
    QVERIFY(rig.Open(rateIndex));
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(monitor);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() >= 11, kWaitMs);
    const QList<QList<QPointF>> ch1 = monitor->History().Runs(Ch1);
    QCOMPARE(ch1.size(), 1);
    for (const QPointF &point : ch1.first()) QCOMPARE(point.y(), 25.3);
    QCOMPARE(monitor->History().Runs(Ch2).first().last().y(), -20.0);
    // The median spacing is the interval; no sample is missed.
    const QList<qint64> gaps = Gaps(ch1.first());
    QVERIFY2(qAbs(gaps.at(gaps.size() / 2) - 200) <= 40,
             qPrintable(QString::number(gaps.at(gaps.size() / 2))));
    QCOMPARE(monitor->Misses(Outcome::NoAnswer), 0);
    QCOMPARE(monitor->History().Stats(Ch1).count, monitor->History().Size());
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestFrmMonitor::valuesLikeAFrameEnd()
{
    // CH1 at 849.9 is 21 33, the CRC of its answer's first three bytes: still a whole answer.
    MonitorRig rig;
    QVERIFY(rig.Open());
    rig.sim.Update([](SimModuleCore &m) { m.SetMeasured(1, 8499); });
    frmMonitor *monitor = rig.OpenMonitor(200);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() >= 3, kWaitMs);
    for (const QPointF &point : monitor->History().Runs(Ch1).value(0)) QCOMPARE(point.y(), 849.9);
    QCOMPARE(monitor->History().Stats(Ch1).count, monitor->History().Size());
    for (const Outcome outcome : {Outcome::NoAnswer, Outcome::Damaged, Outcome::Malformed})
        QCOMPARE(monitor->Misses(outcome), 0);
}

void TestFrmMonitor::gapsAndMisses()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    rig.sim.Update([](SimModuleCore &m) { m.SetSensorOpen(2, true); });
    frmMonitor *monitor = rig.OpenMonitor(200);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() >= 3, kWaitMs);
    // An open sensor is no value: CH2 has none, CH1 goes on.
    QVERIFY(monitor->History().Runs(Ch2).isEmpty());
    QCOMPARE(monitor->History().Stats(Ch2).count, 0);

    rig.sim.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    QTRY_VERIFY_WITH_TIMEOUT(monitor->Misses(Outcome::NoAnswer) >= 3, kWaitMs);
    rig.sim.Update([](SimModuleCore &m) { m.faults = SimFaults(); });
    const int missed = monitor->Misses(Outcome::NoAnswer);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Runs(Ch1).size() == 2, kWaitMs);
    QCOMPARE(monitor->History().Stats(Ch1).count, monitor->History().Size() - missed);
    QVERIFY(rig.Control<QLabel>("lblStatus")
                ->text()
                .contains(QString::fromUtf8("未应答 %1").arg(missed)));

    rig.sim.Update([](SimModuleCore &m) { m.faults.exception = 0x04; });
    QTRY_VERIFY_WITH_TIMEOUT(monitor->Misses(Outcome::Exception) >= 1, kWaitMs);
}

void TestFrmMonitor::currentShowsTheLastSample()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    auto *stats = rig.Control<QTableWidget>("tblStats");
    const auto current = [stats](MonitorChannel channel) {
        return stats->item(channel, 0)->text();
    };
    QTRY_COMPARE_WITH_TIMEOUT(current(Ch2), QString("-20.0"), kWaitMs);
    // A broken sensor says so, not the value it had before it broke.
    rig.sim.Update([](SimModuleCore &m) { m.SetSensorOpen(2, true); });
    QTRY_COMPARE_WITH_TIMEOUT(current(Ch2), QString::fromUtf8("错误"), kWaitMs);
    QCOMPARE(current(Ch1), QString("25.3"));
    // A missed answer shows no value at all.
    rig.sim.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    QTRY_VERIFY_WITH_TIMEOUT(monitor->Misses(Outcome::NoAnswer) >= 1, kWaitMs);
    QCOMPARE(current(Ch1), QString());
    QCOMPARE(current(Ch2), QString());
    // The statistics keep what was read.
    QCOMPARE(stats->item(Ch2, 1)->text(), QString("-20.0"));
}

void TestFrmMonitor::saysWhatItWatches()
{
    MonitorRig rig;
    rig.sim.Update([](SimModuleCore &m) { m.SetId(4660); });
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    QCOMPARE(monitor->windowTitle(), QString::fromUtf8("实时曲线 - COM3, 站地址 0"));
    QTRY_VERIFY_WITH_TIMEOUT(monitor->PictureTitle().contains("ID 4660"), kWaitMs);
    // The picture says what it shows: the module, where it is and the span of the chart.
    const QString first =
        QDateTime::fromMSecsSinceEpoch(
            monitor->History().Nearest(std::numeric_limits<qint64>::min())->msecsSinceEpoch)
            .toString("yyyy-MM-dd HH:mm:ss");
    const QString title = monitor->PictureTitle();
    QVERIFY2(title.startsWith(QString::fromUtf8("KT84-V ID 4660    COM3, 站地址 0    ") + first +
                              QString::fromUtf8(" 至 ")),
             qPrintable(title));

    // Paused, another station, continued: the title follows, and the ID is read again.
    rig.Control<QPushButton>("cmdPause")->click();
    Set(*rig.window, "Slaveaddr=1");
    rig.sim.Update([](SimModuleCore &m) { m.SetId(17); });
    rig.Control<QPushButton>("cmdPause")->click();
    QCOMPARE(monitor->windowTitle(), QString::fromUtf8("实时曲线 - COM3, 站地址 1"));
    QTRY_VERIFY_WITH_TIMEOUT(monitor->PictureTitle().startsWith("KT84-V ID 17 "), kWaitMs);
}

void TestFrmMonitor::startFolder_data()
{
    QTest::addColumn<QString>("lastFolder");
    QTest::addColumn<QString>("expected");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QTest::newRow("none yet") << QString() << documents;
    QTest::newRow("a folder that exists") << TestRoot() << TestRoot();
    QTest::newRow("a folder gone since") << TestRoot() + "/gone" << documents;
}

void TestFrmMonitor::startFolder()
{
    QFETCH(QString, lastFolder);
    QFETCH(QString, expected);
    QCOMPARE(frmMonitor::StartFolder(lastFolder), expected);
}

void TestFrmMonitor::placedBesideTheMainWindow_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    // A 1920x1040 desktop below a 40 px panel.
    QTest::newRow("room on the right")
        << QRect(100, 100, 720, 560) << QSize(900, 640) << QPoint(820, 100);
    QTest::newRow("room on the left only")
        << QRect(1000, 100, 720, 560) << QSize(900, 640) << QPoint(100, 100);
    QTest::newRow("kept above the screen's bottom")
        << QRect(100, 700, 720, 300) << QSize(900, 640) << QPoint(820, 440);
    QTest::newRow("no room beside: at the right edge")
        << QRect(400, 100, 1200, 560) << QSize(900, 640) << QPoint(1020, 100);
}

void TestFrmMonitor::placedBesideTheMainWindow()
{
    QFETCH(QRect, mainFrame);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    QCOMPARE(PlaceBeside(mainFrame, size, QRect(0, 40, 1920, 1040)), expected);
}

void TestFrmMonitor::slowerThanTheInterval()
{
    // 0.2 s at 300 baud: the answer alone takes 0.3 s on the wire. Said, and sampled back to
    // back.
    MonitorRig rig;
    QVERIFY(rig.Open(0));
    frmMonitor *monitor = rig.OpenMonitor(200);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() >= 4, kWaitMs);
    QVERIFY(rig.Control<QLabel>("lblStatus")->text().contains(QString::fromUtf8("线路跟不上")));
    const QList<qint64> gaps = Gaps(monitor->History().Runs(Ch1).first());
    QVERIFY2(gaps.first() >= 300 && gaps.last() < 1500,
             qPrintable(QStringLiteral("%1 %2").arg(gaps.first()).arg(gaps.last())));
    QCOMPARE(monitor->Misses(Outcome::NoAnswer), 0);
}

void TestFrmMonitor::clickBetweenSamples()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    // The traffic log stays quiet unless asked.
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() >= 2, kWaitMs);
    const int logged = int(LogLines(*rig.window).size());
    Click(*rig.window, "Command12");
    QTRY_COMPARE_WITH_TIMEOUT(Shown(*rig.window, "CH1"), QString("25.3"), kWaitMs);
    QCOMPARE(Shown(*rig.window, "CH2"), QString("-20"));
    const int before = monitor->History().Size();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() >= before + 3, kWaitMs);
    QCOMPARE(monitor->Misses(Outcome::NoAnswer), 0);
    // The click's own request and answer: 发送 and 接收 with a frame each.
    QCOMPARE(int(LogLines(*rig.window).size()), logged + 4);

    rig.Control<QCheckBox>("chkShowTraffic")->setChecked(true);
    // "地址" is 0: the station the monitor asks.
    const QString request = GetHEXString(MakeFrame("00 03 00 28 00 02"));
    QTRY_VERIFY_WITH_TIMEOUT(LogLines(*rig.window).contains(request), kWaitMs);
}

void TestFrmMonitor::clicksOnALateModule()
{
    // The module answers 150 ms late: too late for the monitor's time-out, in time for the
    // window's. Each click gets its answer, whatever the monitor's late answers do meanwhile.
    MonitorRig rig;
    QVERIFY(rig.Open());
    rig.sim.Update([](SimModuleCore &m) {
        m.faults.extraDelayMs = 150;
        m.HandleRequest(MakeFrame("01 06 01 F4 FF FB"));  // offset1 -0.5
    });
    frmMonitor *monitor = rig.OpenMonitor(200);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->Misses(Outcome::NoAnswer) >= 2, kWaitMs);
    const QString caption = "偏移值设置 / 读取所有";
    for (int click = 1; click <= 6; ++click) {
        Click(*rig.window, "Command22");
        QTRY_VERIFY_WITH_TIMEOUT(LogLines(*rig.window).filter("接收: ").size() +
                                         LogLines(*rig.window).filter(caption).size() ==
                                     click,
                                 kWaitMs);
        QCOMPARE(Shown(*rig.window, "just1"), QString("-0.5"));
        QCOMPARE(Shown(*rig.window, "just2"), QString("0"));
    }
    QCOMPARE(LogLines(*rig.window).filter(caption), QStringList{});
    QCOMPARE(monitor->History().Stats(Ch1).count, 0);  // never a value from a late answer
}

void TestFrmMonitor::records()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    const QString path = TestRoot() + "/record.csv";
    frmMonitor *monitor = rig.OpenMonitor(200);
    rig.Control<QCheckBox>("chkModuleTemp")->setChecked(true);
    QVERIFY(rig.Record(path));
    QTRY_VERIFY_WITH_TIMEOUT(FileLines(path).size() >= 4, kWaitMs);
    // The status line names the file and counts its rows.
    const QString status = rig.Control<QLabel>("lblStatus")->text();
    QVERIFY2(status.contains(
                 QString::fromUtf8("记录 record.csv: %1 行").arg(FileLines(path).size() - 1)),
             qPrintable(status));
    // The next dialog starts where this file went.
    QCOMPARE(monitor->SaveFolder(), TestRoot());
    rig.sim.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    // Both requests of the sample went unanswered.
    const QString twoMissed = QString::fromUtf8(",无应答; 无应答");
    QTRY_VERIFY_WITH_TIMEOUT(FileLines(path).last().endsWith(twoMissed), kWaitMs);
    rig.Control<QPushButton>("cmdRecord")->click();
    QVERIFY(!monitor->Recording());

    const QStringList lines = FileLines(path);
    QCOMPARE(lines.first(), QString("time,ch1,ch2,module-temp,error"));
    const QStringList first = lines.at(1).split(',');
    QCOMPARE(first.mid(1), (QStringList{"25.3", "-20.0", "26.8", ""}));
    QVERIFY2(QDateTime::fromString(first.at(0), Qt::ISODateWithMs).isValid() &&
                 first.at(0).contains('.'),
             qPrintable(first.at(0)));
    // A missed answer is a row: empty values and the reason.
    const QStringList missed = lines.last().split(',');
    QCOMPARE(missed.mid(1, 3), (QStringList{"", "", ""}));
}

void TestFrmMonitor::recordRefused_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("a folder") << false;
    // Refused at once: waiting for a reader would freeze the window.
    QTest::newRow("a FIFO that no program reads") << true;
}

void TestFrmMonitor::recordRefused()
{
    QFETCH(bool, fifo);
    const QString path = fifo ? TestRoot() + "/record.fifo" : TestRoot();
    if (fifo) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    MonitorRig rig;
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(!rig.Record(path));
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.messages.Texts().first().contains(path));
    // Monitoring goes on.
    const int before = monitor->History().Size();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() > before + 1, kWaitMs);
}

// A disk that fills up mid-run, by a limit on the size of the files the test writes.
void TestFrmMonitor::recordWriteFails()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    const QString path = TestRoot() + "/full.csv";
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(rig.Record(path));
    QTRY_VERIFY_WITH_TIMEOUT(FileLines(path).size() >= 3, kWaitMs);

    rlimit unlimited{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    // Room for about two rows more, the third cut off in the middle.
    rlimit full = unlimited;
    full.rlim_cur = rlim_t(QFileInfo(path).size() + 70);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->Recording(), kWaitMs);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, SIG_DFL);

    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.messages.Texts().first().contains(path));
    // The system's reason, also when the disk took part of the row.
    QVERIFY2(rig.messages.Texts().first().contains(qt_error_string(EFBIG)),
             qPrintable(rig.messages.Texts().first()));
    const QByteArray text = ReadFile(path);
    QVERIFY2(text.endsWith('\n'), text.right(40).constData());
    for (const QString &line : FileLines(path)) QCOMPARE(line.count(','), 4);
    QCOMPARE(rig.Control<QPushButton>("cmdRecord")->text(), QString::fromUtf8("记录..."));
    // Monitoring goes on, and nothing more is said.
    const int before = monitor->History().Size();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() > before + 1, kWaitMs);
    QCOMPARE(rig.messages.shown.size(), 1);
}

void TestFrmMonitor::recordReaderGoes()
{
    // A FIFO whose reader goes away mid-run: a failed write with its reason, not the tool's end
    // (SIGPIPE), when it runs as it starts.
    QVERIFY(CloseOnSignals());
    const QString path = TestRoot() + "/reader.fifo";
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    MonitorRig rig;
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(rig.Record(path));
    char rows[256];
    qint64 read = 0;  // the condition is evaluated more than once, so it gathers
    QTRY_VERIFY_WITH_TIMEOUT((read += qMax<ssize_t>(0, ::read(reader, rows, sizeof rows))) > 0,
                             kWaitMs);
    ::close(reader);
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->Recording(), kWaitMs);
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY2(rig.messages.Texts().first().contains(qt_error_string(EPIPE)),
             qPrintable(rig.messages.Texts().first()));
    const int before = monitor->History().Size();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() > before + 1, kWaitMs);
}

void TestFrmMonitor::portLost()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() >= 2, kWaitMs);
    rig.sim.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->Sampler().Running(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(Find(*rig.window, "cmdOpenPort")->isEnabled(), kWaitMs);
    QTest::qWait(500);
    // Said once by the monitor and once by the main window, as its own lost port.
    QVERIFY(rig.Control<QLabel>("lblStatus")->text().contains(QString::fromUtf8("串口已断开")));
    QCOMPARE(rig.messages.Texts(), QStringList{QString::fromUtf8("串口已断开!")});
}

void TestFrmMonitor::needsAnOpenPort()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    Click(*rig.window, "cmdClosePort");
    rig.window->OpenMonitor();
    QVERIFY(!rig.window->Monitor());
    QCOMPARE(rig.messages.Texts(), QStringList{QString::fromUtf8("串口未打开!")});
    Click(*rig.window, "cmdOpenPort");
    Set(*rig.window, "Slaveaddr=300");
    rig.window->OpenMonitor();
    QVERIFY(!rig.window->Monitor());
    QCOMPARE(rig.messages.shown.size(), 2);
}

void TestFrmMonitor::closingTheWindowCompletesTheRecord()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    const QString path = TestRoot() + "/closed.csv";
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(rig.Record(path));
    QTRY_VERIFY_WITH_TIMEOUT(monitor->History().Size() >= 3, kWaitMs);
    QPointer<frmMonitor> guard(monitor);
    rig.window->close();
    QVERIFY(!guard);
    QVERIFY(ReadFile(path).endsWith('\n'));
    QVERIFY(FileLines(path).size() >= 4);
}

void TestFrmMonitor::savesTheLog()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    rig.window->AddMonitorLine("一行");
    const QString path = TestRoot() + "/log.txt";
    SetSaveFileHandler([&](const QString &, const QString &) { return path; });
    rig.window->SaveLog();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts),
             LogLines(*rig.window));
    // A file that cannot be written: said, nothing else happens.
    SetSaveFileHandler([](const QString &, const QString &) { return TestRoot(); });
    rig.window->SaveLog();
    SetSaveFileHandler({});
    QCOMPARE(rig.messages.shown.size(), 1);
}

KT84V_TEST_MAIN(QApplication, TestFrmMonitor)
#include "tst_frmmonitor.moc"
