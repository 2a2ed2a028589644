// The calibration assistant "校准" on the monitor's samples, against the simulated module with a
// biased, noisy probe in virtual time.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/frmcalibrate.h"
#include "app/frmmain.h"
#include "app/frmmonitor.h"
#include "device/records.h"
#include "device/registermap.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualmodule.h"
#include "tests/support/windowrig.h"

namespace {

// Counted on the rig's virtual clock. At one sample every 0.2 s this is room for 300 samples,
// against the 40 that a whole calibration takes.
constexpr int kWaitMs = 60000;

// The main window with COM3 open on a module whose CH1 probe reads 0.7 high with 0.05 of noise
// at 25.3, its monitor sampling at 0.2 s, and the assistant open on it.
struct CalibrateRig {
    // Up to the open port, the monitor and the assistant left to the test.
    void OpenPort()
    {
        // The bias is in degrees but the measured value in tenths: 253 is 25.3, and with 0.7 on
        // top the probe reads 26.0. The fixed seed gives the noise a fixed starting point, so the
        // figures the tests expect can be tight.
        sim.Update([](SimModuleCore &m) {
            m.SetRate(ModuleBaudRate(5));
            m.SetMeasured(1, 253);
            m.SetBias(1, 0.7);
            m.SetNoise(0.05);
            m.SetNoiseSeed(84);
        });
        sim.Start();
        // Entry 5 of the list has to agree with the module's ModuleBaudRate(5), or the two would
        // not understand each other. The :: below is needed, since this method hides the free
        // function of the same name.
        Set(*window, QStringLiteral("Combt=#5"));
        ::OpenPort(*window);
    }
    // False if the monitor or the assistant did not come up; the test then stops at its QVERIFY
    // instead of following a null pointer.
    bool Open()
    {
        OpenPort();
        window->OpenCalibration();
        frmMonitor *monitor = window->Monitor();
        if (!monitor || !monitor->Calibration()) return false;
        auto *interval = monitor->findChild<QComboBox *>("cboInterval");
        // The position in Intervals() is used as the position in the list, so both must keep the
        // same order.
        interval->setCurrentIndex(int(frmMonitor::Intervals().indexOf(200)));
        return true;
    }
    // Needs the assistant to be open already. The type must match as well as the name, otherwise
    // findChild gives null.
    template <typename T = QLabel>
    T *Control(const QString &name)
    {
        return window->Monitor()->Calibration()->findChild<T *>(name);
    }
    QString Text(const QString &label) { return Control(label)->text(); }
    // "开始" against the reference.
    void Start(const QString &reference)
    {
        Control<QLineEdit>("txtReference")->setText(reference);
        Control<QPushButton>("cmdStart")->click();
    }
    bool WaitFor(const std::function<bool()> &condition)
    {
        return WaitUntil(&time, condition, kWaitMs);
    }
    // The write button becoming enabled is taken as the sign that a proposal stands.
    bool Proposed()
    {
        return WaitFor([this] { return Control<QPushButton>("cmdWrite")->isEnabled(); });
    }
    // The register holds tenths in two's complement, so the cast is what turns 0xfff9 into -7,
    // that is -0.7 ℃.
    qint16 Offset() { return qint16(*sim.State().ReadRegister(Reg::Ch1Offset)); }
    // The monitor's "记录..." into path; whether it records.
    bool Record(const QString &path)
    {
        // The handler answers the file question in place of a user. It refers to path, so it has
        // to be taken out again before this method returns.
        SetSaveFileHandler([&](const SaveFileQuestion &, const QString &) { return path; });
        window->Monitor()->findChild<QPushButton *>("cmdRecord")->click();
        SetSaveFileHandler({});
        return window->Monitor()->Recording();
    }

    // Order matters in these members: the recorder is there before the window is built, and sim,
    // which uses the fake's clock and port, is destroyed before fake.
    MessageRecorder messages;
    FakeWindow fake{{3}};
    VirtualTime &time = fake.time;
    VirtualModule sim{time, *fake.sio, 3};
    std::unique_ptr<frmMain> &window = fake.window;
};

}  // namespace

class TestFrmCalibrate : public QObject
{
    Q_OBJECT
private slots:
    void proposesWithoutWriting()
    {
        CalibrateRig rig;
        QVERIFY(rig.Open());
        rig.Start(QStringLiteral("25.3"));
        QVERIFY(rig.Proposed());
        QCOMPARE(rig.Text("lblCountBefore"), QStringLiteral("20 / 20"));
        QCOMPARE(rig.Text("lblStableBefore"), QStringLiteral("稳定"));
        // Reference less mean: 25.3 - 26.0 = -0.7. One offset step of 0.1 either way is allowed
        // for noise, and the 1e-9 keeps a difference of exactly one step from failing on
        // floating-point error.
        QVERIFY2(qAbs(rig.Text("lblProposal").toDouble() + 0.7) <= 0.1 + 1e-9,
                 qPrintable(rig.Text("lblProposal")));
        QVERIFY(qAbs(rig.Text("lblMeanBefore").toDouble() - 26.0) <= 0.1);
        // Nothing is written without "写入", however long it stays open.
        Wait(&rig.time, 10000);
        QCOMPARE(rig.Offset(), qint16(0));
        QVERIFY(rig.window->Monitor()->Calibrations().isEmpty());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void writesAndVerifies()
    {
        CalibrateRig rig;
        QVERIFY(rig.Open());
        rig.Start(QStringLiteral("25.3"));
        QVERIFY(rig.Proposed());
        rig.Control<QPushButton>("cmdWrite")->click();
        // Bound by reference so that the wait below sees the list grow; a copy would stay empty.
        const QList<CalibrationRecord> &done = rig.window->Monitor()->Calibrations();
        QVERIFY(rig.WaitFor([&] { return !done.isEmpty(); }));
        QCOMPARE(rig.Offset(), qint16(-7));
        const CalibrationRecord &record = done.first();
        QCOMPARE(record.channel, 1);
        // Units differ within the record: the reference is in hundredths, the offsets in tenths
        // and the error in degrees.
        QCOMPARE(record.referenceHundredths, 2530);
        QCOMPARE(record.offsetBefore, 0);
        QCOMPARE(record.offsetAfter, -7);
        QCOMPARE(record.before.count, 20);
        QCOMPARE(record.after.count, 20);
        QVERIFY2(qAbs(record.error) <= 0.2, qPrintable(QString::number(record.error)));
        QVERIFY(record.passed);
        // "不合格" ends with "合格" as well, so the ending alone would let a failed calibration
        // through.
        QVERIFY2(rig.Text("lblResult").endsWith(QStringLiteral("合格")) &&
                     !rig.Text("lblResult").contains(QStringLiteral("不合格")),
                 qPrintable(rig.Text("lblResult")));
        QCOMPARE(rig.Text("lblStatus"), QStringLiteral("校准完成: 合格"));
        // Before and after side by side, each with the offset in force then.
        QCOMPARE(rig.Text("lblCountBefore"), QStringLiteral("20 / 20"));
        QCOMPARE(rig.Text("lblCountAfter"), QStringLiteral("20 / 20"));
        QVERIFY2(qAbs(rig.Text("lblMeanBefore").toDouble() - 26.0) <= 0.1,
                 qPrintable(rig.Text("lblMeanBefore")));
        QVERIFY2(qAbs(rig.Text("lblMeanAfter").toDouble() - 25.3) <= 0.2,
                 qPrintable(rig.Text("lblMeanAfter")));
        QCOMPARE(rig.Text("lblOffsetBefore"), QStringLiteral("0.0"));
        QCOMPARE(rig.Text("lblOffsetAfter"), QStringLiteral("-0.7"));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void recordsTheCalibration()
    {
        CalibrateRig rig;
        QVERIFY(rig.Open());
        const QString path = TestRoot() + "/calibration.csv";
        QVERIFY(rig.Record(path));
        rig.Start(QStringLiteral("25.3"));
        QVERIFY(rig.Proposed());
        rig.Control<QPushButton>("cmdWrite")->click();
        const QList<CalibrationRecord> &done = rig.window->Monitor()->Calibrations();
        QVERIFY(rig.WaitFor([&] { return !done.isEmpty(); }));
        Wait(&rig.time, 1000);  // a sample row after it
        rig.window->Monitor()->findChild<QPushButton *>("cmdRecord")->click();

        QList<QStringList> rows;
        for (const QString &line :
             QString::fromUtf8(ReadFile(path)).split('\n', Qt::SkipEmptyParts))
            rows << line.split(',');
        QCOMPARE(rows.takeFirst(),
                 (QStringList{"time", "ch1", "ch2", "module-temp", "error", "calibration"}));
        QList<QStringList> calibrations;
        for (const QStringList &row : rows) {
            QCOMPARE(row.size(), 6);
            // Only a calibration fills the last column; any other row has to carry a CH1 value.
            if (!row.last().isEmpty()) calibrations << row;
            else QVERIFY2(!row.at(1).isEmpty(), qPrintable(row.join(',')));  // a sample
        }
        QCOMPARE(calibrations.size(), 1);
        // 20 samples before and 20 after make 40; the calibration's own row and the second waited
        // for above take it past that.
        QVERIFY(rows.size() > 40);  // samples before and after
        const QStringList &row = calibrations.first();
        const CalibrationRecord &record = done.first();
        QCOMPARE(row.mid(0, 5),
                 (QStringList{IsoTimestamp(record.msecsSinceEpoch), "", "", "", ""}));
        // The column reads like "ch1 reference=25.30 samples=20 ...": the channel first, then
        // name=value words whose order is left open.
        QStringList words = row.last().split(' ');
        QCOMPARE(words.takeFirst(), QStringLiteral("ch1"));
        QMap<QString, QString> figures;
        for (const QString &word : words)
            figures.insert(word.section('=', 0, 0), word.section('=', 1));
        QCOMPARE(figures.value("reference"), QStringLiteral("25.30"));
        QCOMPARE(figures.value("samples"), QStringLiteral("20"));
        QCOMPARE(figures.value("offset"), QStringLiteral("0.0"));
        QCOMPARE(figures.value("offset-after"), QStringLiteral("-0.7"));
        QCOMPARE(figures.value("tolerance"), QStringLiteral("0.20"));
        QCOMPARE(figures.value("verdict"), QStringLiteral("pass"));
        // The record keeps its means in tenths and the file has degrees with two decimals, hence
        // the division by 10 and half a hundredth of tolerance. The error is in degrees already.
        QVERIFY(qAbs(figures.value("mean").toDouble() - record.before.mean / 10) < 0.005);
        QVERIFY(qAbs(figures.value("mean-after").toDouble() - record.after.mean / 10) < 0.005);
        QVERIFY(qAbs(figures.value("error-after").toDouble() - record.error) < 0.005);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The module confirms the write but keeps its old offset.
    void readBackDiffers()
    {
        CalibrateRig rig;
        QVERIFY(rig.Open());
        rig.Start(QStringLiteral("25.3"));
        QVERIFY(rig.Proposed());
        // Set only after the proposal, so that the samples behind it are untouched and the write
        // is what meets the fault.
        rig.sim.Update([](SimModuleCore &m) { m.faults.forgetWrites = true; });
        rig.Control<QPushButton>("cmdWrite")->click();
        QVERIFY(rig.WaitFor([&] { return rig.Control<QPushButton>("cmdStart")->isEnabled(); }));
        const QString said = QStringLiteral("读回偏移值 0.0 ℃, 与写入的 -0.7 ℃ 不符");
        QCOMPARE(rig.messages.Texts(), QStringList{said});
        QCOMPARE(rig.Text("lblStatus"), said + QStringLiteral(", 校准已停止"));
        // No verdict, nothing kept, however long it stays open.
        Wait(&rig.time, 10000);
        QVERIFY(rig.Text("lblResult").isEmpty());
        QCOMPARE(rig.Text("lblOffsetAfter"), QStringLiteral("0.0"));  // what is in force
        QCOMPARE(rig.Text("lblCountBefore"), QStringLiteral("20 / 20"));
        QVERIFY(rig.window->Monitor()->Calibrations().isEmpty());
        QVERIFY(!rig.Control<QPushButton>("cmdWrite")->isEnabled());
        QCOMPARE(rig.Offset(), qint16(0));
    }

    void sensorFaultStops()
    {
        CalibrateRig rig;
        QVERIFY(rig.Open());
        rig.Start(QStringLiteral("25.3"));
        // Five of 20 puts the fault in the middle of the collection, with some samples already
        // counted.
        QVERIFY(
            rig.WaitFor([&] { return rig.Text("lblCountBefore") == QStringLiteral("5 / 20"); }));
        rig.sim.Update([](SimModuleCore &m) { m.SetSensorOpen(1, true); });
        QVERIFY(rig.WaitFor([&] { return rig.Text("lblStatus").contains("传感器故障"); }));
        QVERIFY(rig.Text("lblStatus").contains(QStringLiteral("校准已停止")));
        // Stopped: no proposal, no further samples counted, a new start possible.
        const QString count = rig.Text("lblCountBefore");
        Wait(&rig.time, 5000);
        // Compared with the count read after the stop, not with 5, since more samples may have
        // come in by the time the fault was noticed.
        QCOMPARE(rig.Text("lblCountBefore"), count);
        QVERIFY(rig.Text("lblProposal").isEmpty());
        QVERIFY(!rig.Control<QPushButton>("cmdWrite")->isEnabled());
        QVERIFY(rig.Control<QPushButton>("cmdStart")->isEnabled());
    }

    void panelMenuOpensIt_data()
    {
        QTest::addColumn<bool>("monitorOpen");
        QTest::newRow("the monitor with it") << false;
        QTest::newRow("on the open monitor") << true;
    }
    void panelMenuOpensIt()
    {
        QFETCH(bool, monitorOpen);
        CalibrateRig rig;
        // The rig's own OpenPort, not Open(): in the first row the monitor has to be closed, so
        // that the menu must bring up both windows.
        rig.OpenPort();
        if (monitorOpen) rig.window->OpenMonitor();
        const QString caption = QStringLiteral("校准...");
        QCOMPARE(ChooseFromContextMenu(*Find(*rig.window, "Frame2"), caption),
                 QStringList{caption});
        frmMonitor *monitor = rig.window->Monitor();
        QVERIFY(monitor && monitor->isVisible() && monitor->Sampler().Running());
        QVERIFY(monitor->Calibration() && monitor->Calibration()->isVisible());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void badReferenceRefused_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty") << QString() << QStringLiteral("不是数字");
        QTest::newRow("text") << QStringLiteral("abc") << QStringLiteral("不是数字");
        QTest::newRow("above") << QStringLiteral("850.1") << QStringLiteral("超出范围");
        QTest::newRow("below") << QStringLiteral("-200.5") << QStringLiteral("超出范围");
    }
    void badReferenceRefused()
    {
        QFETCH(QString, reference);
        QFETCH(QString, said);
        CalibrateRig rig;
        QVERIFY(rig.Open());
        rig.Start(reference);
        // The refusal must come at the click itself, before the test lets any virtual time pass.
        // The size is checked first because first() needs a non-empty list.
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY2(rig.messages.Texts().first().contains(said),
                 qPrintable(rig.messages.Texts().first()));
        // Ten sampling intervals: a calibration begun in spite of the message would show a count
        // by then.
        Wait(&rig.time, 2000);
        QVERIFY(rig.Text("lblCountBefore").isEmpty());
        QVERIFY(rig.Control<QPushButton>("cmdStart")->isEnabled());
    }
};

KT84V_TEST_MAIN(QApplication, TestFrmCalibrate)
#include "tst_frmcalibrate.moc"
