// The tool ended by a signal releases its port and the port's lock file; a port held by a lock
// file whose process has ended says so and names the file.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <csignal>

#include "app/frmmain.h"
#include "app/module1.h"
#include "platform/portlock.h"
#include "platform/usersettings.h"
#include "serial/porttable.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/windowrig.h"

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr int kCloseWaitMs = 5000;

// A file the test places, removed however the test ends.
struct RemovedAtEnd {
    ~RemovedAtEnd() { QFile::remove(path); }
    QString path;
};

// The test runs as the other user while this lives: real user too, which access() and kill()
// go by; root stays the saved one, to come back to.
struct AsOtherUser {
    AsOtherUser() : ok(::setresuid(kOtherUser, kOtherUser, 0) == 0) {}
    ~AsOtherUser()
    {
        if (ok && ::setresuid(0, 0, 0) != 0) qFatal("cannot become root again");
    }
    const bool ok;
};

// A pid that no process has: that of a child that has ended and been reaped.
QByteArray EndedPid()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return QByteArray::number(child);
}

QByteArray Host()
{
    return QSysInfo::machineHostName().toUtf8();
}

// A lock file as Qt writes it: pid, application, host.
QByteArray LockText(const QByteArray &pid, const QByteArray &application, const QByteArray &host)
{
    return pid + '\n' + application + '\n' + host + '\n';
}

// The other user reaches the settings store as the tool's own user does.
bool ShareSettings()
{
    const QString file = UserSettings::FileName();
    for (const QString &path : {TestRoot(), QFileInfo(file).path(), file}) {
        if (::chown(QFile::encodeName(path), kOtherUser, gid_t(-1)) != 0) return false;
    }
    return true;
}

}  // namespace

class TestSignals : public QObject
{
    Q_OBJECT
private slots:
    void signalClosesPort_data();
    void signalClosesPort();
    void lockOwnerGone_data();
    void lockOwnerGone();
    void staleLockNamed_data();
    void staleLockNamed();
};

void TestSignals::signalClosesPort_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestSignals::signalClosesPort()
{
    QFETCH(int, signal);
    QVERIFY(CloseOnSignals());
    SimModuleOnPty sim;
    QVERIFY(sim.Start());
    MapPorts({{3, sim.DevicePath()}});
    const RemovedAtEnd lock{PortLockFile(sim.DevicePath())};
    QVERIFY(!lock.path.isEmpty());

    MessageRecorder messages;
    frmMain window;
    window.show();
    Click(window, "cmdOpenPort");
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());
    QVERIFY(QFile::exists(lock.path));

    ::raise(signal);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kCloseWaitMs);
    QVERIFY(!QFile::exists(lock.path));
    QVERIFY(messages.shown.isEmpty());
}

void TestSignals::lockOwnerGone_data()
{
    QTest::addColumn<QByteArray>("content");  // null: no file
    QTest::addColumn<bool>("gone");
    const QByteArray ended = EndedPid();
    QTest::newRow("ended") << LockText(ended, "kt84v-tool", Host()) << true;
    QTest::newRow("pid alone") << ended + '\n' << true;
    QTest::newRow("running") << LockText(QByteArray::number(::getpid()), "kt84v-tool", Host())
                             << false;
    QTest::newRow("other host") << LockText(ended, "kt84v-tool", Host() + "-elsewhere") << false;
    QTest::newRow("junk") << QByteArray("kt84v-tool\n") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("no file") << QByteArray() << false;
}

void TestSignals::lockOwnerGone()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, gone);
    const QString path = TestRoot() + "/LCK..test";
    QFile::remove(path);
    if (!content.isNull()) QVERIFY(WriteFile(path, content));
    QCOMPARE(LockOwnerGone(path), gone);
}

void TestSignals::staleLockNamed_data()
{
    QTest::addColumn<QByteArray>("pid");
    QTest::addColumn<QString>("message");  // %1 the lock file
    QTest::newRow("ended") << EndedPid()
                           << "串口被残留的锁文件 %1 占用, 其进程已不存在, 请删除该文件!";
    // Root's first process: it runs, and the other user may not signal it; its name is told.
    QTest::newRow("running") << QByteArray("1")
                             << "串口已被其他程序占用!\n占用程序: " +
                                    QString::fromLocal8Bit(ReadFile("/proc/1/comm").trimmed()) +
                                    " (进程号 1)";
}

// Root's lock in the sticky lock folder, which an ordinary user cannot remove.
void TestSignals::staleLockNamed()
{
    if (::geteuid() != 0) QSKIP("only root leaves a lock file another user cannot remove");
    QFETCH(QByteArray, pid);
    QFETCH(QString, message);
    SimModuleOnPty sim;
    QVERIFY(sim.Start());
    QVERIFY(::chmod(QFile::encodeName(sim.DevicePath()), 0666) == 0);
    MapPorts({{3, sim.DevicePath()}});
    MessageRecorder messages;
    frmMain window;  // lists the ports by opening them: before the lock, which root would remove
    if (!ShareSettings()) QSKIP("root here may not hand files to another user");
    const QString path = PortLockFile(sim.DevicePath());
    QVERIFY(!path.isEmpty());
    QVERIFY(!QFile::exists(path));
    const RemovedAtEnd lock{path};
    QVERIFY(WriteFile(path, LockText(pid, "kt84v-tool", Host())));
    {
        const AsOtherUser user;
        if (!user.ok) QSKIP("root here may not become another user");
        Click(window, "cmdOpenPort");
    }
    QVERIFY(!Find(window, "cmdClosePort")->isEnabled());
    QCOMPARE(messages.Texts(), QStringList{message.replace("%1", path)});
}

KT84V_TEST_MAIN(QApplication, TestSignals)
#include "tst_signals.moc"
