#include <sys/mount.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>

#include "tests/support/testenv.h"

// What only Linux gives the tests: programs in process groups of their own, a small disk to
// fill, and the process's own status.

TestProcess::TestProcess()
{
    // A session of its own: its group is its process id, and no terminal signal reaches it.
    setChildProcessModifier([] { ::setsid(); });
    connect(this, &QProcess::started, this, [this] { group_ = processId(); });
}

void TestProcess::EndAll()
{
    if (state() != NotRunning) group_ = processId();  // also before started() was delivered
    if (group_ <= 0) return;
    const pid_t group = pid_t(-group_);
    group_ = 0;
    ::kill(group, SIGTERM);
    const QDeadlineTimer deadline(5000);
    // The program itself stays in the group until it is collected.
    while (::kill(group, 0) == 0 && !deadline.hasExpired()) {
        if (!waitForFinished(0)) QThread::msleep(20);
    }
    ::kill(group, SIGKILL);
    waitForFinished();
}

SmallDisk::SmallDisk(const QString &path, int kib) : path_(path)
{
    if (::geteuid() != 0) {
        why_ = QStringLiteral("mounting a small disk needs root");
        return;
    }
    QDir().mkpath(path);
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0)
        why_ = QStringLiteral("cannot mount a tmpfs at %1: %2").arg(path, qt_error_string(errno));
}

SmallDisk::~SmallDisk()
{
    if (Mounted()) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

bool SmallDisk::Fill(qint64 room)
{
    QFile filler(path_ + "/filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size()) {
    }
    return filler.size() >= room && filler.resize(filler.size() - room);
}

long StatusKiB(const char *key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
