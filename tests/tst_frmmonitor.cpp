// The monitor window "实时曲线" on the main window's open port, against the simulated module in
// virtual time; one row samples over real timers with the module on a pseudo-terminal, so that
// the system's timers and dates are covered too.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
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
#include "platform/usersettings.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/deviceserver.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualmodule.h"
#include "tests/support/windowrig.h"

namespace {

// In the window's time: virtual but for the pseudo-terminal's row.
constexpr int kWaitMs = 20000;

// The module as the tests find it: at the rate (the rate list is the module's), CH1 25.3 and
// CH2 -20.
std::function<void(SimModuleCore &)> ModuleAt(int rateIndex)
{
    return [rateIndex](SimModuleCore &m) {
        m.SetRate(ModuleBaudRate(rateIndex));
        m.SetMeasured(1, 253);
        m.SetMeasured(2, -200);
    };
}

// Opens the window's port at the rate; whether it opened.
bool OpenAt(frmMain &window, int rateIndex)
{
    Set(window, QStringLiteral("Combt=#%1").arg(rateIndex));
    OpenPort(window);
    return Find(window, "cmdClosePort")->isEnabled();
}

// The main window's monitor at the interval; none when the window refuses it.
frmMonitor *OpenMonitor(frmMain &window, int intervalMs)
{
    window.OpenMonitor();
    frmMonitor *monitor = window.Monitor();
    if (!monitor) return nullptr;
    auto *interval = monitor->findChild<QComboBox *>("cboInterval");
    interval->setCurrentIndex(int(frmMonitor::Intervals().indexOf(intervalMs)));
    return monitor;
}

// The main window with COM3 open at the rate on the simulated module, and its monitor, in
// virtual time.
struct MonitorRig {
    bool Open(int rateIndex = 5)
    {
        sim.Update(ModuleAt(rateIndex));
        sim.Start();
        return OpenAt(*window, rateIndex);
    }
    frmMonitor *OpenMonitor(int intervalMs) { return ::OpenMonitor(*window, intervalMs); }
    // "记录..." into path on the open monitor; whether it records.
    bool Record(const QString &path)
    {
        SetSaveFileHandler([&](const SaveFileQuestion &, const QString &) { return path; });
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
    FakeWindow fake{{3}};
    VirtualTime &time = fake.time;
    VirtualModule sim{time, *fake.sio, 3};
    std::unique_ptr<frmMain> &window = fake.window;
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

// At 0.2 s on the window's time (virtual when given): the module's values at the interval,
// none missed, nothing said.
void SamplesAtTheInterval(frmMain &window, VirtualTime *time, const MessageRecorder &messages)
{
    frmMonitor *monitor = OpenMonitor(window, 200);
    QVERIFY(monitor);
    QVERIFY(WaitUntil(
        time, [&] { return monitor->History().Size() >= 11; }, kWaitMs));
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
    QVERIFY(messages.shown.isEmpty());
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
    void stopsAreGaps_data();
    void stopsAreGaps();
    void needsAnOpenPort();
    void closingTheWindowCompletesTheRecord();
    void savesTheLog();
    void saveDialogsProposeTheFile_data();
    void saveDialogsProposeTheFile();
    void saveDialogAsksBeforeReplacing_data();
    void saveDialogAsksBeforeReplacing();
    void closedWhileTheSaveDialogIsUp();
};

void TestFrmMonitor::samplesAtTheInterval_data()
{
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<bool>("onPty");
    QTest::addColumn<bool>("throughServer");  // COM3 through ser2net, with RFC 2217
    QTest::newRow("9600") << 5 << false << false;
    QTest::newRow("115200") << 11 << false << false;
    QTest::newRow("9600 on a pseudo-terminal over real timers") << 5 << true << false;
    QTest::newRow("9600 through an RFC 2217 device server") << 5 << true << true;
}

void TestFrmMonitor::samplesAtTheInterval()
{
    QFETCH(int, rateIndex);
    QFETCH(bool, onPty);
    QFETCH(bool, throughServer);
    if (!onPty) {
        MonitorRig rig;
        QVERIFY(rig.Open(rateIndex));
        SamplesAtTheInterval(*rig.window, &rig.time, rig.messages);
        return;
    }
    MessageRecorder messages;
    SimModuleOnPty sim;
    sim.Update(ModuleAt(rateIndex));
    QVERIFY(sim.Start());
    DeviceServer server(sim.DevicePath());
    QString why;
    if (throughServer) QVERIFY2(server.Start(&why), qPrintable(why));
    MapPorts({{3, throughServer ? server.Rfc2217Target() : sim.DevicePath()}});
    frmMain window;
    QVERIFY(OpenAt(window, rateIndex));
    SamplesAtTheInterval(window, nullptr, messages);
}

void TestFrmMonitor::valuesLikeAFrameEnd()
{
    // CH1 at 849.9 is 21 33, the CRC of its answer's first three bytes: still a whole answer.
    MonitorRig rig;
    QVERIFY(rig.Open());
    rig.sim.Update([](SimModuleCore &m) { m.SetMeasured(1, 8499); });
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= 3; }, kWaitMs));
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
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= 3; }, kWaitMs));
    // An open sensor is no value: CH2 has none, CH1 goes on.
    QVERIFY(monitor->History().Runs(Ch2).isEmpty());
    QCOMPARE(monitor->History().Stats(Ch2).count, 0);

    rig.sim.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    QVERIFY(rig.time.RunUntil([&] { return monitor->Misses(Outcome::NoAnswer) >= 3; }, kWaitMs));
    rig.sim.Update([](SimModuleCore &m) { m.faults = SimFaults(); });
    const int missed = monitor->Misses(Outcome::NoAnswer);
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Runs(Ch1).size() == 2; }, kWaitMs));
    QCOMPARE(monitor->History().Stats(Ch1).count, monitor->History().Size() - missed);
    QVERIFY(rig.Control<QLabel>("lblStatus")
                ->text()
                .contains(QString::fromUtf8("未应答 %1").arg(missed)));

    rig.sim.Update([](SimModuleCore &m) { m.faults.exception = 0x04; });
    QVERIFY(rig.time.RunUntil([&] { return monitor->Misses(Outcome::Exception) >= 1; }, kWaitMs));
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
    rig.time.RunUntil([&] { return current(Ch2) == "-20.0"; }, kWaitMs);
    QCOMPARE(current(Ch2), QString("-20.0"));
    // A broken sensor says so, not the value it had before it broke.
    rig.sim.Update([](SimModuleCore &m) { m.SetSensorOpen(2, true); });
    rig.time.RunUntil([&] { return current(Ch2) == QString::fromUtf8("错误"); }, kWaitMs);
    QCOMPARE(current(Ch2), QString::fromUtf8("错误"));
    QCOMPARE(current(Ch1), QString("25.3"));
    // A missed answer shows no value at all.
    rig.sim.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    QVERIFY(rig.time.RunUntil([&] { return monitor->Misses(Outcome::NoAnswer) >= 1; }, kWaitMs));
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
    QVERIFY(
        rig.time.RunUntil([&] { return monitor->PictureTitle().contains("ID 4660"); }, kWaitMs));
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
    QVERIFY(rig.time.RunUntil([&] { return monitor->PictureTitle().startsWith("KT84-V ID 17 "); },
                              kWaitMs));
}

void TestFrmMonitor::startFolder_data()
{
    QTest::addColumn<QString>("lastFolder");
    QTest::addColumn<bool>("documentsThere");
    QTest::addColumn<QString>("expected");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QTest::newRow("none yet") << QString() << true << documents;
    QTest::newRow("a folder that exists") << TestRoot() << true << TestRoot();
    QTest::newRow("a folder gone since") << TestRoot() + "/gone" << true << documents;
    // Else the dialog would take "Documents" for the file's name.
    QTest::newRow("no documents folder") << QString() << false << QDir::homePath();
}

void TestFrmMonitor::startFolder()
{
    QFETCH(QString, lastFolder);
    QFETCH(bool, documentsThere);
    QFETCH(QString, expected);
    QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(documentsThere ? documents.mkpath(".") : documents.removeRecursively());
    QCOMPARE(StartFolder(lastFolder), expected);
    QVERIFY(documents.mkpath("."));
}

void TestFrmMonitor::placedBesideTheMainWindow_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QRect>("expected");
    // The monitor wants 900x640 and takes no less than 520 wide.
    const QRect fullHd(0, 40, 1920, 1040);  // below a 40 px panel
    QTest::newRow("room on the right")
        << fullHd << QRect(100, 100, 720, 560) << QRect(820, 100, 900, 640);
    QTest::newRow("room on the left only")
        << fullHd << QRect(1000, 100, 720, 560) << QRect(100, 100, 900, 640);
    QTest::newRow("kept above the screen's bottom")
        << fullHd << QRect(100, 700, 720, 300) << QRect(820, 440, 900, 640);
    QTest::newRow("below, where it fits whole")
        << fullHd << QRect(600, 40, 720, 300) << QRect(600, 340, 900, 640);
    // The main window in the middle leaves 600 on either side: narrower, on the right.
    QTest::newRow("centred: narrower beside")
        << fullHd << QRect(600, 290, 720, 540) << QRect(1320, 290, 600, 640);
    QTest::newRow("no room on the right: narrower on the left")
        << fullHd << QRect(700, 290, 1000, 540) << QRect(0, 290, 700, 640);
    // 2560x1440 at a scale factor of 2: 1280x720, 283 and 284 beside a centred main window. At its
    // smallest against the right edge it covers 236 of its 713.
    QTest::newRow("scaled 2560x1440: least covered")
        << QRect(0, 20, 1280, 700) << QRect(283, 101, 713, 517) << QRect(760, 80, 520, 640);
    QTest::newRow("a screen smaller than the window")
        << QRect(0, 0, 800, 600) << QRect(40, 40, 713, 517) << QRect(280, 0, 520, 600);
}

void TestFrmMonitor::placedBesideTheMainWindow()
{
    QFETCH(QRect, available);
    QFETCH(QRect, mainFrame);
    QFETCH(QRect, expected);
    const QRect placed = PlaceBeside(mainFrame, QSize(900, 640), QSize(520, 400), available);
    QCOMPARE(placed, expected);
    QVERIFY(available.contains(placed));
}

void TestFrmMonitor::slowerThanTheInterval()
{
    // 0.2 s at 300 baud: the answer alone takes 0.3 s on the wire. Said, and sampled back to
    // back.
    MonitorRig rig;
    QVERIFY(rig.Open(0));
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= 4; }, kWaitMs));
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
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= 2; }, kWaitMs));
    const int logged = int(LogLines(*rig.window).size());
    Click(*rig.window, "Command12");
    rig.time.RunUntil([&] { return Shown(*rig.window, "CH1") == "25.3"; }, kWaitMs);
    QCOMPARE(Shown(*rig.window, "CH1"), QString("25.3"));
    QCOMPARE(Shown(*rig.window, "CH2"), QString("-20"));
    const int before = monitor->History().Size();
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= before + 3; }, kWaitMs));
    QCOMPARE(monitor->Misses(Outcome::NoAnswer), 0);
    // The click's own request and answer: 发送 and 接收 with a frame each.
    QCOMPARE(int(LogLines(*rig.window).size()), logged + 4);

    rig.Control<QCheckBox>("chkShowTraffic")->setChecked(true);
    // "地址" is 0: the station the monitor asks.
    const QString request = GetHEXString(MakeFrame("00 03 00 28 00 02"));
    QVERIFY(rig.time.RunUntil([&] { return LogLines(*rig.window).contains(request); }, kWaitMs));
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
    QVERIFY(rig.time.RunUntil([&] { return monitor->Misses(Outcome::NoAnswer) >= 2; }, kWaitMs));
    const QString caption = "偏移值设置 / 读取所有";
    for (int click = 1; click <= 6; ++click) {
        Click(*rig.window, "Command22");
        QVERIFY(rig.time.RunUntil(
            [&] {
                return LogLines(*rig.window).filter("接收: ").size() +
                           LogLines(*rig.window).filter(caption).size() ==
                       click;
            },
            kWaitMs));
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
    QVERIFY(rig.time.RunUntil([&] { return FileLines(path).size() >= 4; }, kWaitMs));
    // The status line names the file and counts its rows.
    const QString status = rig.Control<QLabel>("lblStatus")->text();
    QVERIFY2(status.contains(
                 QString::fromUtf8("记录 record.csv: %1 行").arg(FileLines(path).size() - 1)),
             qPrintable(status));
    // The next dialog starts where this file went.
    QCOMPARE(UserSettings().Value(SaveFolderKey), TestRoot());
    rig.sim.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    // Both requests of the sample went unanswered; the calibration column stays empty.
    const QString twoMissed = QString::fromUtf8(",无应答; 无应答,");
    QVERIFY(rig.time.RunUntil([&] { return FileLines(path).last().endsWith(twoMissed); }, kWaitMs));
    rig.Control<QPushButton>("cmdRecord")->click();
    QVERIFY(!monitor->Recording());

    const QStringList lines = FileLines(path);
    QCOMPARE(lines.first(), QString("time,ch1,ch2,module-temp,error,calibration"));
    const QStringList first = lines.at(1).split(',');
    QCOMPARE(first.mid(1), (QStringList{"25.3", "-20.0", "26.8", "", ""}));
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
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() > before + 1; }, kWaitMs));
}

// A disk that fills up mid-run, by a limit on the size of the files the test writes.
void TestFrmMonitor::recordWriteFails()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    const QString path = TestRoot() + "/full.csv";
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(rig.Record(path));
    QVERIFY(rig.time.RunUntil([&] { return FileLines(path).size() >= 3; }, kWaitMs));

    rlimit unlimited{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    // Room for about two rows more, the third cut off in the middle.
    rlimit full = unlimited;
    full.rlim_cur = rlim_t(QFileInfo(path).size() + 70);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
    QVERIFY(rig.time.RunUntil([&] { return !monitor->Recording(); }, kWaitMs));
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, SIG_DFL);

    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.messages.Texts().first().contains(path));
    // The system's reason, also when the disk took part of the row.
    QVERIFY2(rig.messages.Texts().first().contains(qt_error_string(EFBIG)),
             qPrintable(rig.messages.Texts().first()));
    const QByteArray text = ReadFile(path);
    QVERIFY2(text.endsWith('\n'), text.right(40).constData());
    for (const QString &line : FileLines(path)) QCOMPARE(line.count(','), 5);
    QCOMPARE(rig.Control<QPushButton>("cmdRecord")->text(), QString::fromUtf8("记录..."));
    // Monitoring goes on, and nothing more is said.
    const int before = monitor->History().Size();
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() > before + 1; }, kWaitMs));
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
    QVERIFY(rig.time.RunUntil(
        [&] { return (read += qMax<ssize_t>(0, ::read(reader, rows, sizeof rows))) > 0; },
        kWaitMs));
    ::close(reader);
    QVERIFY(rig.time.RunUntil([&] { return !monitor->Recording(); }, kWaitMs));
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY2(rig.messages.Texts().first().contains(qt_error_string(EPIPE)),
             qPrintable(rig.messages.Texts().first()));
    const int before = monitor->History().Size();
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() > before + 1; }, kWaitMs));
}

void TestFrmMonitor::portLost()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= 2; }, kWaitMs));
    rig.sim.Stop();
    QVERIFY(rig.time.RunUntil([&] { return !monitor->Sampler().Running(); }, kWaitMs));
    QVERIFY(
        rig.time.RunUntil([&] { return Find(*rig.window, "cmdOpenPort")->isEnabled(); }, kWaitMs));
    rig.time.Advance(500);
    // Half a second on: said once by the monitor and once by the main window, as its own lost
    // port.
    QVERIFY(rig.Control<QLabel>("lblStatus")->text().contains(QString::fromUtf8("串口已断开")));
    QCOMPARE(rig.messages.Texts(), QStringList{QString::fromUtf8("串口已断开!")});
}

void TestFrmMonitor::stopsAreGaps_data()
{
    QTest::addColumn<int>("how");  // SamplingEnd: "暂停", "关闭", the module gone
    QTest::newRow("paused") << int(SamplingEnd::Stopped);
    QTest::newRow("port closed") << int(SamplingEnd::PortClosed);
    QTest::newRow("port lost") << int(SamplingEnd::PortLost);
}

// Stopped, five seconds on continued: the history says when and why it stopped, the lines break
// there, and the record holds only the samples taken, none while stopped.
void TestFrmMonitor::stopsAreGaps()
{
    QFETCH(int, how);
    const auto end = SamplingEnd(how);
    MonitorRig rig;
    QVERIFY(rig.Open());
    const QString path = TestRoot() + "/gap.csv";
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY(rig.Record(path));
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= 3; }, kWaitMs));
    if (end == SamplingEnd::Stopped) rig.Control<QPushButton>("cmdPause")->click();
    if (end == SamplingEnd::PortClosed) Click(*rig.window, "cmdClosePort");
    if (end == SamplingEnd::PortLost) rig.sim.Stop();
    QVERIFY(rig.time.RunUntil([&] { return !monitor->Sampler().Running(); }, kWaitMs));
    const qint64 stoppedAt = rig.time.MSecsSinceEpoch();
    rig.time.Advance(5000);
    if (end == SamplingEnd::PortLost) rig.sim.Start();
    if (end != SamplingEnd::Stopped) OpenPort(*rig.window);
    rig.Control<QPushButton>("cmdPause")->click();
    const int before = monitor->History().Size();
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= before + 3; }, kWaitMs));

    const QList<SamplingRun> &runs = monitor->History().SamplingRuns();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.first().end, std::optional<SamplingEnd>(end));
    QVERIFY(runs.first().endMs <= stoppedAt);
    QVERIFY(runs.last().firstMs >= stoppedAt + 5000);
    const QList<QList<QPointF>> ch1 = monitor->History().Runs(Ch1);
    QCOMPARE(ch1.size(), 2);
    QVERIFY(ch1.first().last().x() <= runs.first().lastMs);
    QCOMPARE(ch1.last().first().x(), double(runs.last().firstMs));

    rig.Control<QPushButton>("cmdRecord")->click();
    const QStringList rows = FileLines(path).mid(1);
    QVERIFY(rows.size() >= 4);
    for (const QString &row : rows) {
        const qint64 at =
            QDateTime::fromString(row.section(',', 0, 0), Qt::ISODateWithMs).toMSecsSinceEpoch();
        QVERIFY2(monitor->History().Sampled(at), qPrintable(row));
    }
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
    QVERIFY(rig.time.RunUntil([&] { return monitor->History().Size() >= 3; }, kWaitMs));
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
    SetSaveFileHandler([&](const SaveFileQuestion &, const QString &) { return path; });
    rig.window->SaveLog();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts),
             LogLines(*rig.window));
    // A file that cannot be written: said, nothing else happens.
    SetSaveFileHandler([](const SaveFileQuestion &, const QString &) { return TestRoot(); });
    rig.window->SaveLog();
    SetSaveFileHandler({});
    QCOMPARE(rig.messages.shown.size(), 1);
}

void TestFrmMonitor::saveDialogsProposeTheFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("record") << "cmdRecord"
                            << "csv";
    QTest::newRow("picture") << "cmdSavePicture"
                             << "png";
    QTest::newRow("report") << "cmdReport"
                            << "pdf";
}

// Each of the monitor's save dialogs proposes a file named after the module and the day, with its
// suffix for a name typed without one, in the documents folder at first; the file chosen is
// written as chosen, and the next dialog, the main window's too, starts in its folder.
void TestFrmMonitor::saveDialogsProposeTheFile()
{
    QFETCH(QString, button);
    QFETCH(QString, suffix);
    UserSettings settings;
    settings.Remove(SaveFolderKey);
    QVERIFY(settings.Save());
    MonitorRig rig;
    rig.sim.Update([](SimModuleCore &m) { m.SetId(23100); });
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY2(monitor, qPrintable(rig.messages.shown.value(0).text));
    QVERIFY(
        rig.time.RunUntil([&] { return monitor->PictureTitle().contains("ID 23100"); }, kWaitMs));
    const QString folder = TestRoot() + "/chosen-" + suffix;
    QVERIFY(QDir().mkpath(folder));
    SaveFileQuestion asked;
    QString startedIn;
    SetSaveFileHandler([&](const SaveFileQuestion &question, const QString &start) {
        asked = question;
        startedIn = start;
        return folder + "/" + question.name;
    });
    rig.Control<QPushButton>(button)->click();
    if (button == "cmdReport") {
        monitor->ReportDialog()
            ->findChild<QDialogButtonBox *>("buttons")
            ->button(QDialogButtonBox::Save)
            ->click();
        QVERIFY(rig.time.RunUntil([&] { return rig.Control<QPushButton>(button)->isEnabled(); },
                                  kWaitMs));
    }
    const QString day =
        QDateTime::fromMSecsSinceEpoch(rig.time.MSecsSinceEpoch()).toString("yyyy-MM-dd");
    QCOMPARE(asked.suffix, suffix);
    QCOMPARE(asked.name, "KT84-V_23100_" + day + "." + suffix);
    QCOMPARE(startedIn, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(QFileInfo(folder + "/" + asked.name).size() > 0 ||
            (button == "cmdRecord" && monitor->Recording()));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{asked.name});
    QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.shown.value(0).text));

    rig.window->SaveLog();
    SetSaveFileHandler({});
    QCOMPARE(startedIn, folder);
    QCOMPARE(asked.suffix, QString("txt"));
}

void TestFrmMonitor::saveDialogAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("rec2.csv is there: asked, kept") << true;
    QTest::newRow("a new file: rec2.csv written") << false;
}

// "记录..." in the real dialog: "rec2" typed is rec2.csv, and the dialog asks before replacing an
// existing one (answered no here, then the dialog is cancelled).
void TestFrmMonitor::saveDialogAsksBeforeReplacing()
{
    QFETCH(bool, exists);
    QTemporaryDir folder(TestRoot() + "/replace-XXXXXX");
    const QString existing = folder.path() + "/rec2.csv";
    if (exists) QVERIFY(WriteFile(existing, "kept\n"));
    UserSettings settings;
    settings.SetValue(SaveFolderKey, folder.path());
    QVERIFY(settings.Save());
    MonitorRig rig;
    QVERIFY(rig.Open());
    frmMonitor *monitor = rig.OpenMonitor(200);
    QVERIFY2(monitor, qPrintable(rig.messages.shown.value(0).text));
    // The user, while the dialogs are up: types the name and presses Enter; says no when asked
    // whether to replace the file; then cancels (or after 5 s without a question).
    QString question;
    bool typed = false;
    int waited = 0;  // ticks since the name was typed
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            question += box->text();
            // Any other box is closed too, so that the test says what it was.
            if (QAbstractButton *no = box->button(QMessageBox::No)) no->click();
            else box->done(QMessageBox::Cancel);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (typed) {
                if (!question.isEmpty() || ++waited > 250) dialog->reject();
                return;
            }
            typed = true;
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            name->setText("rec2");
            QCoreApplication::postEvent(name, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {}));
        }
    });
    user.start(20);
    rig.Control<QPushButton>("cmdRecord")->click();
    user.stop();
    QVERIFY(typed);
    QCOMPARE(monitor->Recording(), !exists);
    if (exists) {
        QVERIFY2(question.contains("rec2.csv"), qPrintable(question));
        QCOMPARE(ReadFile(existing), QByteArray("kept\n"));
    } else {
        QCOMPARE(question, QString());
        QVERIFY(rig.time.RunUntil([&] { return FileLines(existing).size() >= 2; }, kWaitMs));
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"rec2.csv"});
}

// The tool ended (Ctrl+C, kill) while "记录..." waits in the real dialog: the windows close, the
// dialog goes with them, nothing is recorded and nothing breaks.
void TestFrmMonitor::closedWhileTheSaveDialogIsUp()
{
    MonitorRig rig;
    QVERIFY(rig.Open());
    QPointer<frmMonitor> monitor = rig.OpenMonitor(200);
    QVERIFY2(monitor, qPrintable(rig.messages.shown.value(0).text));
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        if (qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) rig.window->close();
    });
    user.start(20);
    rig.Control<QPushButton>("cmdRecord")->click();
    user.stop();
    QVERIFY(!monitor);
}

KT84V_TEST_MAIN(QApplication, TestFrmMonitor)
#include "tst_frmmonitor.moc"
