/*
 * Gives a test program a temporary home, and helpers for ports, files and child programs.
 * TestEnvironment has to be made first, before the application object: it sets the environment
 * that later code and child processes read, and stores its folder in g_root, from which
 * ForgetLineState and MapPorts build their paths. RunProgram runs a program to its end on a
 * TestProcess, and PdfText relies on it.
 */
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/usersettings.h"
#include "serial/porttable.h"

namespace {
// Empty until a TestEnvironment is made; the folder it names is removed with that object.
QString g_root;
}

TestEnvironment::TestEnvironment()
{
    if (!dir_.isValid()) qFatal("no temporary folder for the test");
    g_root = dir_.path();
    QDir(g_root).mkpath("config");
    QDir(g_root).mkpath("home");
    QDir(g_root).mkpath("runtime");
    // What a port's user leaves due on its line: for this test's programs alone.
    QDir(g_root).mkpath("linestate");
    qputenv("KT84V_LINE_STATE_DIR", QFile::encodeName(g_root + "/linestate"));
    // The XDG rules want the runtime folder open to its owner alone, and Qt warns about other
    // modes.
    QFile::setPermissions(g_root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(g_root + "/runtime"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_root + "/config"));
    qputenv("HOME", QFile::encodeName(g_root + "/home"));
    // On Windows the settings live in the registry: under a key of the test's own.
    qputenv("KT84V_SETTINGS_KEY", QStringLiteral("Software\\kt84v-tool-tests\\%1")
                                      .arg(QFileInfo(g_root).fileName())
                                      .toUtf8());
    // A platform already chosen stays, so a test can still be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString TestRoot()
{
    return g_root;
}

void ForgetLineState()
{
    QDir folder(g_root + "/linestate");
    for (const QString &name : folder.entryList(QDir::Files)) folder.remove(name);
}

void MapPorts(const QMap<int, QString> &devices)
{
    UserSettings settings;
    // Each port is written, not just the given ones, so a mapping from an earlier call cannot
    // linger: with only port 3 in devices, port 1 goes to a path under absent.
    for (int port = 1; port <= MaxPortNumber; ++port) {
        settings.SetValue("Ports/" + PortName(port),
                          devices.value(port, g_root + "/absent/" + PortName(port)));
    }
    if (!settings.Save())
        qFatal("the ports cannot be mapped in %s", qPrintable(UserSettings::FileName()));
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

TestProcess::~TestProcess()
{
    // Done here, before QProcess's own destructor, which would kill the program but not what it
    // started.
    EndAll();
}

ProgramRun RunProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment, int timeoutMs,
                      const QString &outputFile)
{
    TestProcess process;
    process.setProcessEnvironment(environment);
    if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
    process.start(program, arguments);
    ProgramRun run;
    // A program that fails to start, crashes or runs too long leaves status at -1 and its output
    // empty; process's destructor then ends whatever still runs.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    // A Windows program writes its text with the system's line ends.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).replace("\r\n", "\n");
    run.err = QString::fromUtf8(process.readAllStandardError()).replace("\r\n", "\n");
    return run;
}

QString PromtoolProblems(const QByteArray &metrics)
{
    QProcess check;
    check.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!check.waitForStarted(30000))
        return QStringLiteral("promtool cannot be run: ") + check.errorString();
    check.write(metrics);
    // promtool reads its input to the end, so without this it would wait for more.
    check.closeWriteChannel();
    if (!check.waitForFinished(30000)) return QStringLiteral("promtool did not end");
    const QString said =
        QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError()).trimmed();
    // Words count as a problem even with exit code 0, and a silent failure still gets a text, so
    // empty means that nothing was found.
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0 && said.isEmpty())
        return {};
    return said.isEmpty() ? QStringLiteral("promtool failed") : said;
}

QString PdfText(const QString &path, PdfTextLayout layout)
{
    QStringList arguments = {path, QStringLiteral("-")};
    // Options go before the file name: the call becomes "-layout path -", where the last dash
    // sends the text to standard output.
    if (layout == PdfTextLayout::AsOnPage) arguments.prepend(QStringLiteral("-layout"));
    const ProgramRun run = RunProgram(QStringLiteral("pdftotext"), arguments,
                                      QProcessEnvironment::systemEnvironment(), 60000);
    return run.status == 0 ? run.out : QString();
}
