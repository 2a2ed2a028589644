// The demo that ./run starts: scripts/demo.sh's simulated module is mapped by an absolute path
// and selected with its rate, so that "打开" then "读取" reach it at once, and the search
// still finds it after "关闭".

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "app/frmmain.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/windowrig.h"

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    void openAndReadAtOnce();
};

void TestDemo::openAndReadAtOnce()
{
    // A silent module takes COM1: the demo's takes the next number, second in the list.
    SimModuleOnPty com1;
    com1.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    QVERIFY(com1.Start());
    MapPorts({{1, com1.DevicePath()}});
    // The demo keeps a settings folder that is there: here it is the test's own.
    const QString work = TestRoot() + "/work";
    QVERIFY(QDir().mkpath(work + "/build/demo"));
    QVERIFY(QFile::link(TestRoot() + "/config", work + "/build/demo/config"));

    QProcess demo;
    demo.setWorkingDirectory(work);  // not the test's: the mapping must hold from anywhere
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BUILD", "build");
    environment.insert("SIM", KT84V_SIM_PROGRAM);
    environment.insert("SOURCE", KT84V_SOURCE_DIR);
    demo.setProcessEnvironment(environment);
    demo.start("bash", {"-c",
                        "set -euo pipefail; . \"$SOURCE/scripts/common.sh\"; "
                        ". \"$SOURCE/scripts/demo.sh\"; start_demo_module; "
                        "echo started; read -r _ || true"});
    QVERIFY(demo.waitForReadyRead(10000));
    QCOMPARE(demo.readLine().trimmed(), QByteArray("started"));
    QVERIFY(QDir::isAbsolutePath(MappedDevice(2)));

    MessageRecorder messages;
    frmMain window;
    QCOMPARE(Shown(window, "ComboPort"), QString("COM2"));
    QCOMPARE(Shown(window, "Combt"), QString("9600"));
    Click(window, "cmdOpenPort");
    Click(window, "Command8");
    QTRY_COMPARE_WITH_TIMEOUT(Shown(window, "CH1"), QString("25.3"), 5000);

    Click(window, "cmdClosePort");
    Click(window, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(LogLines(window).contains("检测完成!"), 60000);
    QVERIFY(LogLines(window).contains("完成检测: COM-2, 波特率 = 9600, 通讯正常"));
    QVERIFY(messages.shown.isEmpty());

    demo.closeWriteChannel();
    QVERIFY(demo.waitForFinished(10000));
    QCOMPARE(demo.exitCode(), 0);
    QCOMPARE(MappedDevice(2), QString());
}

KT84V_TEST_MAIN(QApplication, TestDemo)
#include "tst_demo.moc"
