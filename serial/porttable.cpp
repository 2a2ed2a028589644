#include "serial/porttable.h"

#include <QFile>
#include <QRegularExpression>

#include "serial/sio.h"
#include "serial/usersettings.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

QString DefaultPortDevice(int port)
{
    if (port < 1 || port > MaxPortNumber) return {};
#ifdef Q_OS_WIN
    return PortName(port);
#else
    struct Range {
        int first;
        int last;
        const char *stem;
        int firstIndex;
    };
    static const Range ranges[] = {{1, 4, "/dev/ttyS", 0},
                                   {5, 12, "/dev/ttyUSB", 0},
                                   {13, 16, "/dev/ttyACM", 0},
                                   {17, 20, "/dev/ttyAMA", 0},
                                   {21, 100, "/dev/ttyUSB", 8}};
    for (const Range &r : ranges) {
        if (port >= r.first && port <= r.last)
            return QString::fromLatin1(r.stem) + QString::number(r.firstIndex + port - r.first);
    }
    return {};
#endif
}

int FindPortDevice(int port, QString &device)
{
    device.clear();
    if (port < 1 || port > MaxPortNumber) return SIO_NODEVICE;
    const UserSettings settings;
    device = settings.Value("Ports/" + PortName(port));
    if (!device.isEmpty()) return SIO_OK;
    if (!settings.Whole()) return SIO_NOMAPPING;
    device = DefaultPortDevice(port);
    return SIO_OK;
}

QString PortDevice(int port)
{
    QString device;
    FindPortDevice(port, device);
    return device;
}

QString PortName(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

int PortNumberOf(const QString &name)
{
    static const QRegularExpression comName(QStringLiteral("^COM(\\d{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(name);
    const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
    return number >= 1 && number <= MaxPortNumber ? number : 0;
}

QString DeviceGroup(const QString &device)
{
#ifdef Q_OS_UNIX
    struct stat info {
    };
    if (::stat(QFile::encodeName(device).constData(), &info) != 0) return {};
    if (const group *g = ::getgrgid(info.st_gid)) return QString::fromLocal8Bit(g->gr_name);
    return QString::number(info.st_gid);
#else
    Q_UNUSED(device);
    return {};
#endif
}
