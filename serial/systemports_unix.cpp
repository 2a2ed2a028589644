/*
 * Works out device names from a fixed table, without checking that the device exists; only the
 * group lookup asks the system.
 */
#include <grp.h>
#include <sys/stat.h>
#include <QFile>

#include "serial/systemports.h"

QString SystemPortDevice(int port)
{
    struct Range {
        int first;
        int last;
        const char *stem;
        int firstIndex;
    };
    // The ranges do not overlap. Port 7 gives 0 + 7 - 5, /dev/ttyUSB2; port 21 gives /dev/ttyUSB8,
    // going on from port 12's /dev/ttyUSB7.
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
}

QString DeviceDescription(const QString &device)
{
    return device;
}

QString DeviceGroup(const QString &device)
{
    struct stat info {
    };
    // stat follows symbolic links, so a link gives the group of the device it points to.
    if (::stat(QFile::encodeName(device).constData(), &info) != 0) return {};
    if (const group *g = ::getgrgid(info.st_gid)) return QString::fromLocal8Bit(g->gr_name);
    // A group id without a name is shown as its number.
    return QString::number(info.st_gid);
}
