#include "serial/porttable.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

std::unique_ptr<QSettings> OpenUserSettings()
{
    // Organisation and application are both the tool's name: kt84v-tool/kt84v-tool.conf, so
    // that kt84v-sim and the tests reach the same store as the tool.
    const QString name = QString::fromLatin1(SettingsName);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, name, name);
}

QString UnreadableSettingsFile()
{
    const auto settings = OpenUserSettings();
    QFile file(settings->fileName());
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return file.fileName();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(file.readAll());
    if (utf8.hasError()) return file.fileName();
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != '\t' && c != '\r' && c != '\n')
            return file.fileName();
    }
    QString group;
    QSet<QString> keys;  // group and key, a line end between: neither holds one
    for (const QString &line : text.replace('\r', '\n').split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';')) continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) group = trimmed;
        else if (trimmed.contains('='))
            keys.insert(group + '\n' + trimmed.section('=', 0, 0).trimmed());
        else return file.fileName();
    }
    if (settings->status() != QSettings::NoError || settings->allKeys().size() != keys.size())
        return file.fileName();
    return {};
}

std::unique_ptr<QSettings> OpenUserSettingsToWrite()
{
    if (!UnreadableSettingsFile().isEmpty()) return nullptr;
    return OpenUserSettings();
}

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

QString PortDevice(int port)
{
    if (port < 1 || port > MaxPortNumber) return {};
    const QString mapped = OpenUserSettings()->value("Ports/" + PortName(port)).toString();
    return mapped.isEmpty() ? DefaultPortDevice(port) : mapped;
}

QString PortName(int port)
{
    return QStringLiteral("COM%1").arg(port);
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
