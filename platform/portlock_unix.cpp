#include "platform/portlock.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <csignal>

QString PortLockFile(const QString &device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    QString name = canonical.isEmpty() ? device : canonical;
    if (name.startsWith(QLatin1String("/dev/"))) name.remove(0, 5);
    name = "/LCK.." + name.replace('/', '_');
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

bool LockOwnerGone(const QString &lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.read(1024).split('\n');
    bool ok = false;
    const int pid = lines.value(0).trimmed().toInt(&ok);
    if (!ok || pid <= 0) return false;
    // A lock taken from another host, on a shared folder, names a process there.
    const QByteArray host = lines.value(2).trimmed();
    if (!host.isEmpty() && host != QSysInfo::machineHostName().toLocal8Bit()) return false;
    // A process of another user answers EPERM: it runs.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}
