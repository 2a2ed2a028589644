#include "tests/support/testenv.h"

#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>

#include "serial/porttable.h"
#include "serial/usersettings.h"

namespace {
QString g_root;
}

TestEnvironment::TestEnvironment()
{
    if (!dir_.isValid()) qFatal("no temporary folder for the test");
    g_root = dir_.path();
    QDir(g_root).mkpath("config");
    QDir(g_root).mkpath("home");
    QDir(g_root).mkpath("runtime");
    QFile::setPermissions(g_root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(g_root + "/runtime"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_root + "/config"));
    qputenv("HOME", QFile::encodeName(g_root + "/home"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString TestRoot()
{
    return g_root;
}

void MapPorts(const QMap<int, QString> &devices)
{
    UserSettings settings;
    for (int port = 1; port <= MaxPortNumber; ++port) {
        settings.SetValue("Ports/" + PortName(port),
                          devices.value(port, g_root + "/absent/" + PortName(port)));
    }
    if (!settings.Save())
        qFatal("the ports cannot be mapped in %s", qPrintable(settings.FileName()));
}

QString MappedDevice(int port)
{
    return UserSettings().Value("Ports/" + PortName(port));
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ProgramRun RunProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment, int timeoutMs,
                      const QString &outputFile)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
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
