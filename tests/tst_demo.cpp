// The demo that ./run starts: scripts/demo.sh's simulated module is mapped by an absolute path
// and selected with its rate, so that "打开" then "读取" reach it at once, and the search
// still finds it after "关闭"; its commands come through a FIFO in the demo folder. Whatever a
// test starts ends with the test, also when a check fails halfway.

#include <QApplication>
#include <QDir>
#include <QFile>

#include "app/frmmain.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/windowrig.h"

namespace {

// The demo's work folder: its settings folder is the test's own, so that the window sees the
// mapping (the demo keeps a settings folder that is there).
QString MakeDemoWork()
{
    const QString work = TestRoot() + "/work";
    QDir().mkpath(work + "/build/demo");
    QFile::link(TestRoot() + "/config", work + "/build/demo/config");
    return work;
}

// Starts the demo's module as ./run does, from work; the script prints the module's process id
// and runs until its standard input closes. The id, 0 when the module did not start.
qint64 StartDemo(TestProcess &demo, const QString &work)
{
    demo.setWorkingDirectory(work);  // not the test's: the mapping must hold from anywhere
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BUILD", "build");
    environment.insert("SIM", KT84V_SIM_PROGRAM);
    environment.insert("SOURCE", KT84V_SOURCE_DIR);
    demo.setProcessEnvironment(environment);
    demo.start("bash", {"-c",
                        "set -euo pipefail; . \"$SOURCE/scripts/common.sh\"; "
                        ". \"$SOURCE/scripts/demo.sh\"; start_demo_module; "
                        "echo \"$DEMO_SIM_PID\"; read -r _ || true"});
    if (!demo.waitForReadyRead(10000)) return 0;
    return demo.readLine().trimmed().toLongLong();
}

// Whether the process runs; a zombie no longer does.
bool Running(qint64 pid)
{
    const QList<QByteArray> stat = ReadFile(QString("/proc/%1/stat").arg(pid)).split(')');
    return stat.size() > 1 && !stat.last().trimmed().startsWith('Z');
}

// Writes one command into the demo's FIFO, and closes it again as `echo ... >` does.
bool SendCommand(const QString &work, const QByteArray &command)
{
    return WriteFile(work + "/build/demo/sim-commands", command + "\n");
}

}  // namespace

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    void openAndReadAtOnce();
    void commandsReachTheModule();
    void moduleEndsWithTheTest();
    void programEndsWithItsTime();
};

void TestDemo::openAndReadAtOnce()
{
    // A silent module takes COM1: the demo's takes the next number, second in the list.
    SimModuleOnPty com1;
    com1.Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    QVERIFY(com1.Start());
    MapPorts({{1, com1.DevicePath()}});
    TestProcess demo;
    QVERIFY(StartDemo(demo, MakeDemoWork()) > 0);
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
    QTRY_VERIFY_WITH_TIMEOUT(LogLines(window).contains("检测完成! 站地址 = 1"), 60000);
    QVERIFY(LogLines(window).contains("完成检测: COM-2, 波特率 = 9600, 通讯正常"));
    QVERIFY(messages.shown.isEmpty());

    demo.closeWriteChannel();
    QVERIFY(demo.waitForFinished(10000));
    QCOMPARE(demo.exitCode(), 0);
    QCOMPARE(MappedDevice(2), QString());
}

void TestDemo::commandsReachTheModule()
{
    // Each command opens and closes the FIFO: a writer gone must not end the module's reading.
    MapPorts({});
    const QString work = MakeDemoWork();
    TestProcess demo;
    QVERIFY(StartDemo(demo, work) > 0);
    MessageRecorder messages;
    frmMain window;
    OpenPort(window);
    QVERIFY2(Find(window, "cmdClosePort")->isEnabled(), qPrintable(messages.Texts().join('\n')));
    QByteArray said;  // the module's answers, on the demo's terminal
    for (const auto &[command, shown, answer] : {std::tuple{"open 2", "错误", "CH2 传感器已断开"},
                                                 {"close 2", "-20", "CH2 传感器已恢复"},
                                                 {"open 2", "错误", "CH2 传感器已断开"}}) {
        QVERIFY(SendCommand(work, command));
        QTRY_VERIFY_WITH_TIMEOUT((said += demo.readAllStandardError()).contains(answer), 10000);
        said.clear();
        Click(window, "Command9");
        QTRY_VERIFY2_WITH_TIMEOUT(Shown(window, "CH2") == QString(shown),
                                  qPrintable(LogLines(window).join('\n')), 5000);
    }
    QVERIFY(messages.shown.isEmpty());
}

void TestDemo::moduleEndsWithTheTest()
{
    // A check that fails returns from the test function with the demo's script still running;
    // the module it started must not outlive it.
    MapPorts({});
    qint64 module = 0;
    {
        TestProcess demo;
        module = StartDemo(demo, MakeDemoWork());
        QVERIFY(Running(module));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(!Running(module), qPrintable(QString::number(module)), 10000);
}

void TestDemo::programEndsWithItsTime()
{
    // A program that outlasts its time is ended with whatever it started.
    const QString pidFile = TestRoot() + "/sleeper.pid";
    const ProgramRun run = RunProgram("bash", {"-c", "sleep 600 & echo $! >\"$0\"; wait", pidFile},
                                      QProcessEnvironment::systemEnvironment(), 5000);
    QCOMPARE(run.status, -1);
    const qint64 sleeper = ReadFile(pidFile).trimmed().toLongLong();
    QVERIFY(sleeper > 0);
    QTRY_VERIFY2_WITH_TIMEOUT(!Running(sleeper), qPrintable(QString::number(sleeper)), 10000);
}

KT84V_TEST_MAIN(QApplication, TestDemo)
#include "tst_demo.moc"
