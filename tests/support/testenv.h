#pragma once
// What every test program shares: it runs headless, with HOME, the settings store and the
// folder of what ports leave due on their lines in a temporary folder, and with every COM number
// mapped away from real hardware.

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

class TestEnvironment
{
public:
    TestEnvironment();
    QString Root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// The folder of the running test's TestEnvironment.
QString TestRoot();

// Forgets what every port has left due on its line: for a test after which a new simulated
// module may take an earlier one's device name.
void ForgetLineState();

// Maps COM1-COM100 in the settings store: the given ports to their devices, every other one to
// a path that does not exist, so that no test ever opens a real serial port.
void MapPorts(const QMap<int, QString> &devices);

// The device the settings store maps COMn to; empty when there is no mapping.
QString MappedDevice(int port);

// Writes content as the whole file at path; false when it could not.
bool WriteFile(const QString &path, const QByteArray &content);

// The whole file at path; empty when it cannot be read.
QByteArray ReadFile(const QString &path);

// A program that a test starts, in a process group of its own, so that whatever it starts in
// turn ends with it: at EndAll, or when it is destroyed (also when a failed check returns from
// the test function with the program still running).
class TestProcess : public QProcess
{
public:
    TestProcess();
    ~TestProcess() override;
    // Asks the program and everything it started to end (each can tidy up: a simulator takes
    // its COM mapping back), kills what is left after a few seconds and waits for the program.
    void EndAll();

private:
    qint64 group_ = 0;  // the program's process id is its group's
};

// How a program ended: its exit code and what it wrote.
struct ProgramRun {
    int status = -1;  // also when it did not start, crashed or outlasted its time
    QString out;
    QString err;
};

// Runs program with arguments in environment and waits up to timeoutMs for it to end; then it
// is ended, with whatever it started (as a TestProcess). With
// outputFile its standard output goes to that file (such as /dev/full), not to ProgramRun::out.
ProgramRun RunProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment, int timeoutMs,
                      const QString &outputFile = QString());

// A PDF's text as pdftotext reads it, its pages apart by form feeds; with layout, its lines as
// they stand on the page. Empty when it cannot be read.
enum class PdfTextLayout { Reading, AsOnPage };
QString PdfText(const QString &path, PdfTextLayout layout);

// What Prometheus's promtool finds wrong in a scrape's text (`promtool check metrics`): empty when
// nothing, else its words (or that it could not be run).
QString PromtoolProblems(const QByteArray &metrics);

// A small tmpfs of its own at path, so that a test can fill a disk; unmounted when destroyed.
// Mounting needs root and a system that allows it: Mounted() says whether it worked, Why() why not.
class SmallDisk
{
public:
    SmallDisk(const QString &path, int kib);
    ~SmallDisk();
    bool Mounted() const { return why_.isEmpty(); }
    QString Why() const { return why_; }
    QString Path() const { return path_; }
    // Fills the disk with one file until nothing is left, then frees room bytes of it (whole
    // pages); false when it could not.
    bool Fill(qint64 room = 0);

private:
    QString path_;
    QString why_;
};

// A figure of this process's /proc/self/status in KiB, such as "VmRSS:"; -1 when it is not there.
long StatusKiB(const char *key);

// Builds and runs a Qt Test class with the environment above.
#define KT84V_TEST_MAIN(AppClass, TestClass)    \
    int main(int argc, char *argv[])            \
    {                                           \
        TestEnvironment environment;            \
        AppClass app(argc, argv);               \
        app.setApplicationName("kt84v-tool");   \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
