// The test report made from the monitor window ("报告..."), against the simulated module in
// virtual time, read back with pdftotext as a reader of the PDF sees it.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/frmcalibrate.h"
#include "app/frmmain.h"
#include "app/frmmonitor.h"
#include "device/registermap.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualmodule.h"
#include "tests/support/windowrig.h"

namespace {

constexpr int kWaitMs = 60000;

// The main window with COM3 open at 9600 on a module whose CH1 probe reads 0.7 high, and its
// monitor sampling at 0.2 s.
struct ReportRig {
    bool Open()
    {
        sim.Update([](SimModuleCore &m) {
            m.SetRate(ModuleBaudRate(5));
            m.SetMeasured(1, 253);
            m.SetMeasured(2, -200);
            m.SetBias(1, 0.7);
            m.SetNoise(0.05);
            m.SetNoiseSeed(84);
        });
        sim.Start();
        Set(*window, QStringLiteral("Combt=#5"));
        OpenPort(*window);
        window->OpenMonitor();
        monitor = window->Monitor();
        if (!monitor) return false;
        monitor->findChild<QComboBox *>("cboInterval")
            ->setCurrentIndex(int(frmMonitor::Intervals().indexOf(200)));
        return WaitUntil(
            &time, [this] { return monitor->History().Size() >= 5; }, kWaitMs);
    }
    // A calibration of CH1 against 25.3 with its offset written: passed.
    bool Calibrate()
    {
        monitor->OpenCalibration();
        frmCalibrate *assistant = monitor->Calibration();
        assistant->findChild<QLineEdit *>("txtReference")->setText(QStringLiteral("25.3"));
        assistant->findChild<QPushButton *>("cmdStart")->click();
        auto *write = assistant->findChild<QPushButton *>("cmdWrite");
        if (!WaitUntil(
                &time, [write] { return write->isEnabled(); }, kWaitMs))
            return false;
        write->click();
        return WaitUntil(
            &time, [this] { return !monitor->Calibrations().isEmpty(); }, kWaitMs);
    }
    // Sampling paused, so that what the report shows stays as the test reads it.
    void Pause() { monitor->findChild<QPushButton *>("cmdPause")->click(); }
    // "报告..." with the technician and the comment, saved as path.
    void Report(const QString &path, const QString &by, const QString &comment)
    {
        monitor->findChild<QPushButton *>("cmdReport")->click();
        frmReport *dialog = monitor->ReportDialog();
        dialog->findChild<QLineEdit *>("txtBy")->setText(by);
        dialog->findChild<QLineEdit *>("txtComment")->setText(comment);
        SetSaveFileHandler([path](const SaveFileQuestion &, const QString &) { return path; });
        dialog->findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Save)->click();
        SetSaveFileHandler({});
    }
    // Until the report button is enabled again: the report is written or given up.
    bool Done()
    {
        auto *button = monitor->findChild<QPushButton *>("cmdReport");
        return WaitUntil(
            &time, [button] { return button->isEnabled(); }, kWaitMs);
    }

    MessageRecorder messages;
    FakeWindow fake{{3}};
    VirtualTime &time = fake.time;
    VirtualModule sim{time, *fake.sio, 3};
    std::unique_ptr<frmMain> &window = fake.window;
    frmMonitor *monitor = nullptr;
};

// A folder of its own for a report, so that a test sees everything left in it.
QString EmptyFolder(const QString &name)
{
    const QString folder = TestRoot() + "/" + name;
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

class TestFrmReport : public QObject
{
    Q_OBJECT
private slots:
    void reportOfTheSession();
    void notSaved_data();
    void notSaved();
};

// The session's calibration, the module as read for the report, the statistics of the monitored
// period, and who made it.
void TestFrmReport::reportOfTheSession()
{
    ReportRig rig;
    QVERIFY(rig.Open());
    QVERIFY(rig.Calibrate());
    rig.Pause();
    const QString path = EmptyFolder("session") + "/report.pdf";
    rig.Report(path, QStringLiteral("张工"), QStringLiteral("冰水浴 0 ℃"));
    QVERIFY(rig.Done());
    QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.shown.value(0).text));
    const QString text = PdfText(path, PdfTextLayout::AsOnPage).simplified();
    const ChannelStats ch1 = rig.monitor->History().Stats(Ch1);
    const CalibrationRecord calibration = rig.monitor->Calibrations().first();
    const QStringList expected = {
        "kt84v-tool " KT84V_VERSION,
        "检测人 张工",
        "冰水浴 0 ℃",
        QStringLiteral("通讯参数 9600, 停止位 1, 校验 NONE 站地址 %1")
            .arg(rig.monitor->Sampler().Station()),
        "串口 COM3",
        QStringLiteral("硬件随机编号 (ID) %1").arg(SimModuleCore::DefaultId),
        "CH1 传感器类型 PT100",
        // Read after the calibration: the offset it wrote.
        "CH1 偏移值 -0.7 ℃",
        "波特率 9600",
        "停止位 1.0",
        "校验 NONE",
        QStringLiteral("CH1 %1 %2 %3 %4")
            .arg(ch1.min, 0, 'f', 1)
            .arg(ch1.max, 0, 'f', 1)
            .arg(ch1.mean, 0, 'f', 2)
            .arg(ch1.count),
        QStringLiteral("CH1 25.30 %1").arg(calibration.before.mean / 10, 0, 'f', 2),
        "0.0 -0.7",
        "±0.20 合格",
        "第 1 页, 共",
    };
    for (const QString &part : expected)
        QVERIFY2(text.contains(part), qPrintable(part + "\n" + text));
    QCOMPARE(
        rig.monitor->findChild<QLabel *>("lblStatus")->text().contains("报告已保存: report.pdf"),
        true);

    // The next report offers the same technician and comment.
    rig.monitor->findChild<QPushButton *>("cmdReport")->click();
    QCOMPARE(rig.monitor->ReportDialog()->findChild<QLineEdit *>("txtBy")->text(),
             QStringLiteral("张工"));
    QCOMPARE(rig.monitor->ReportDialog()->findChild<QLineEdit *>("txtComment")->text(),
             QStringLiteral("冰水浴 0 ℃"));
}

void TestFrmReport::notSaved_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("a folder that is not there") << "missing folder"
                                                << "无法写入";
    QTest::newRow("no answer") << "no answer"
                               << "读取模块失败: 无应答, 报告未保存!";
    QTest::newRow("port closed while reading") << "closed"
                                               << "串口已关闭, 报告未保存!";
    QTest::newRow("port not open") << "not open"
                                   << "串口未打开, 无法读取模块, 报告未保存!";
}

// The report is written whole or not at all: nothing is left in its folder, and why is said.
void TestFrmReport::notSaved()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    ReportRig rig;
    QVERIFY(rig.Open());
    rig.Pause();
    const QString folder = EmptyFolder(QString(QTest::currentDataTag()).replace(' ', '-'));
    QString path = folder + "/report.pdf";
    if (how == "missing folder") path = folder + "/not-there/report.pdf";
    if (how == "no answer") rig.sim.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    if (how == "not open") Click(*rig.window, "cmdClosePort");
    Wait(&rig.time, 1000);
    rig.sim.TakeRequests();
    rig.Report(path, QStringLiteral("张工"), QString());
    if (how == "closed") Click(*rig.window, "cmdClosePort");
    QVERIFY(rig.Done());
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY2(rig.messages.shown.first().text.contains(message),
             qPrintable(rig.messages.shown.first().text));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    // A file that cannot be written is said before the module is asked anything.
    if (how == "missing folder") QCOMPARE(rig.sim.TakeRequests(), QList<QByteArray>());
}

KT84V_TEST_MAIN(QApplication, TestFrmReport)
#include "tst_frmreport.moc"
