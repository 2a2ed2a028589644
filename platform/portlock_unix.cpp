#include "platform/portlock.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <csignal>

QString DeviceLockName(const QString &device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    QString name = canonical.isEmpty() ? device : canonical;
    if (name.startsWith(QLatin1String("/dev/"))) name.remove(0, 5);
    return name.replace('/', '_');
}

QString PortLockFile(const QString &device)
{
    const QString name = "/LCK.." + DeviceLockName(device);
    // Qt SerialPort's folders in its order: the first readable one that holds the file already
    // or can take it.
    const QString folders[] = {"/var/lock",
                               "/etc/locks",
                               "/var/spool/locks",
                               "/var/spool/uucp",
                               "/tmp",
                               "/var/tmp",
                               "/var/lock/lockdev",
                               "/run/lock",
                               QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(folder + name) || info.isWritable()))
            return folder + name;
    }
    return {};
}

namespace {

// The pid the lock file names, when it is a process of this host; 0 otherwise.
qint64 LockPid(const QString &lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> lines = file.read(1024).split('\n');
    bool ok = false;
    const int pid = lines.value(0).trimmed().toInt(&ok);
    if (!ok || pid <= 0) return 0;
    // A lock taken from another host, on a shared folder, names a process there.
    const QByteArray host = lines.value(2).trimmed();
    if (!host.isEmpty() && host != QSysInfo::machineHostName().toLocal8Bit()) return 0;
    return pid;
}

}  // namespace

bool LockOwnerGone(const QString &lockFile)
{
    const qint64 pid = LockPid(lockFile);
    // A process of another user answers EPERM: it runs.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

LockHolder RunningLockHolder(const QString &lockFile)
{
    const qint64 pid = LockPid(lockFile);
    if (pid <= 0) return {};
    // Linux names every running process there; one that has ended has no such file.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return {pid, QString::fromLocal8Bit(comm.readAll().trimmed())};
}
