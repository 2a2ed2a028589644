// The settings file. One that cannot be read whole is kept as it is: the window says so once and
// saves nothing, the simulator maps and selects nothing; the mappings read cleanly from it are
// used all the same, and a COM number without one is refused, never opened on the table's device.
// Saving changes only the lines saved.

#include <sys/stat.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/usersettings.h"
#include "serial/porttable.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/windowrig.h"

namespace {

QString SettingsFile()
{
    return TestRoot() + "/config/kt84v-tool/kt84v-tool.conf";
}

// What stands at the settings file's place.
enum Placed { RegularFile, LinkToZero, Fifo };

// Puts the settings file in place: content as a regular file (a null one leaves none), a link
// to /dev/zero or a FIFO.
void PlaceSettings(int placed, const QByteArray &content)
{
    QFile::remove(SettingsFile());
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    if (placed == LinkToZero) QVERIFY(QFile::link("/dev/zero", SettingsFile()));
    else if (placed == Fifo) QCOMPARE(::mkfifo(QFile::encodeName(SettingsFile()), 0600), 0);
    else if (!content.isNull()) QVERIFY(WriteFile(SettingsFile(), content));
}

// The settings file's bytes; for a link or a FIFO what it is, so that it is never read.
QByteArray Placement()
{
    const QFileInfo file(SettingsFile());
    if (file.isSymLink()) return "a link to " + QFile::encodeName(file.symLinkTarget());
    if (!file.exists()) return "no file";
    if (!file.isFile()) return "not a regular file";
    return ReadFile(SettingsFile());
}

// Ends the test program when its memory grows by more than limitKiB while the guard lives, so
// that a file read unbounded fails at once instead of filling the machine's memory.
class MemoryGuard
{
public:
    explicit MemoryGuard(long limitKiB)
        : limitKiB_(StatusKiB("VmRSS:") + limitKiB), watch_([this] { Watch(); })
    {}
    ~MemoryGuard()
    {
        done_ = true;
        watch_.join();
    }
    MemoryGuard(const MemoryGuard &) = delete;
    MemoryGuard &operator=(const MemoryGuard &) = delete;

private:
    void Watch() const
    {
        while (!done_) {
            if (StatusKiB("VmRSS:") > limitKiB_) qFatal("the memory grew past its limit");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const long limitKiB_;
    std::atomic<bool> done_{false};
    std::thread watch_;
};

// Where the simulated module's link is placed: COM3 in the files below.
QString ModuleLink()
{
    return TestRoot() + "/module";
}

// A [Ports] group's lines: COM3 the module's link, COM99 left out (its table's device,
// /dev/ttyUSB86, is on no machine), every other port away from real hardware.
QByteArray PortLines()
{
    QByteArray lines;
    for (int port = 1; port <= MaxPortNumber; ++port) {
        if (port == 99) continue;
        const QString device = port == 3 ? ModuleLink() : TestRoot() + "/absent/" + PortName(port);
        lines += (PortName(port) + '=' + device + '\n').toUtf8();
    }
    return lines;
}

// The simulated module behind ModuleLink(), its CH1 at 25.3.
bool StartModule(SimModuleOnPty &module)
{
    module.Update([](SimModuleCore &m) { m.SetMeasured(1, 253); });
    return module.Start() && module.PlaceLink(ModuleLink());
}

ProgramRun Ctl(const QStringList &arguments)
{
    return RunProgram(KT84V_CTL_PROGRAM, arguments, QProcessEnvironment::systemEnvironment(),
                      30000);
}

// kt84v-ctl's refusal of port when the settings file cannot be read whole.
QString CtlRefusal(int port)
{
    return QString(
               "kt84v-ctl: the settings file %1 cannot be read whole, so %2 may not mean %3; "
               "map it there or use a device path\n")
        .arg(SettingsFile(), PortName(port), DefaultPortDevice(port));
}

// A file kept by hand: a BOM, CRLF line ends, comments, a group and keys the tool does not know,
// a key twice, groups and keys in an order of the user's. One line each.
const QByteArrayList kKept = {
    "\xEF\xBB\xBF; kt84v-tool, kept by hand\r\n",
    "\r\n",
    "[Ports]\r\n",
    "; the bench's adapter\r\n",
    "COM2 = /dev/serial/by-id/usb-bench\r\n",
    "[Bench]\r\n",
    "Colour=blue\r\n",
    "#note=kept\r\n",
    "[Config]\r\n",
    "Baudrate = 3\r\n",
    "; the port\r\n",
    "ComPort=0\r\n",
    "ComPort=1\r\n",
    "Language=zh\r\n",
    "\r\n",
    "; the end\r\n",
};

// kKept with the lines from..to (counted from 0, to excluded) replaced by lines.
QByteArray Kept(int from = 0, int to = 0, const QByteArrayList &lines = {})
{
    QByteArrayList parts = kKept;
    parts.erase(parts.begin() + from, parts.begin() + to);
    for (int i = 0; i < lines.size(); ++i) parts.insert(from + i, lines.at(i));
    return parts.join();
}

}  // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void windowKeepsUnreadableFile_data();
    void windowKeepsUnreadableFile();
    void windowOpensWhatItReads_data() { windowKeepsUnreadableFile_data(); }
    void windowOpensWhatItReads();
    void ctlOpensWhatItReads_data() { windowKeepsUnreadableFile_data(); }
    void ctlOpensWhatItReads();
    void simulatorKeepsUnreadableFile_data() { windowKeepsUnreadableFile_data(); }
    void simulatorKeepsUnreadableFile();
    void windowSavesOnlyItsLines_data();
    void windowSavesOnlyItsLines();
    void simulatorTakesBackItsMapping_data();
    void simulatorTakesBackItsMapping();
    void reads_data();
    void reads();
    void readsBackWhatItWrites_data();
    void readsBackWhatItWrites();
};

void TestSettings::windowKeepsUnreadableFile_data()
{
    QTest::addColumn<int>("placed");
    QTest::addColumn<QByteArray>("content");  // of a regular file; null: no file
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("com3");  // COM3's device as read; empty: refused

    const QByteArray ports = "[Ports]\n" + PortLines();
    const QString mapped = ModuleLink();
    const QString unmapped = "/dev/ttyS2";
    const QString refused;
    const auto file = [](const char *name) -> QTestData & {
        return QTest::newRow(name) << int(RegularFile);
    };
    file("no file") << QByteArray() << true << unmapped;
    file("sound") << "; by hand\n[Config]\nComPort=0\nBaudrate=4\n\n" + ports << true << mapped;
    file("lone quote in [Config]")
        << "[Config]\nComPort=\"0\nBaudrate=4\n\n" + ports << false << mapped;
    file("lone quote in COM3's line")
        << "[Config]\nComPort=0\n" + QByteArray(ports).replace("COM3=", "COM3=\"") << false
        << refused;
    file("backslash at a line end")
        << "[Config]\nComPort=0\\\nBaudrate=4\n" + ports << false << mapped;
    file("binary junk in [Config]")
        << QByteArrayLiteral("[Config]\nComPort=\x01\xff\xfe\0\x80zz\nBaudrate=4\n") + ports
        << false << mapped;
    file("binary junk after [Ports]")
        << "[Config]\nComPort=0\n" + ports + QByteArrayLiteral("\xc3(\0\x1b\n") << false << mapped;
    file("Latin-1 byte in a value")
        << "[Config]\nComPort=0\nBaudrate=4\xe9\n" + ports << false << mapped;
    file("control character in UTF-8") << "[Config]\nComPort=\x1b[0m\n" + ports << false << mapped;
    // Which group the ports below belong to is not known.
    file("line neither group nor key=value")
        << "[Config]\nComPort=0\n[Ports] by hand\n" + PortLines() << false << refused;
    file("larger than 1 MiB") << ports + QByteArray(1 << 20, ';') << false << refused;
    QTest::newRow("link to /dev/zero") << int(LinkToZero) << QByteArray() << false << refused;
    QTest::newRow("FIFO") << int(Fifo) << QByteArray() << false << refused;
}

void TestSettings::windowKeepsUnreadableFile()
{
    QFETCH(int, placed);
    QFETCH(QByteArray, content);
    QFETCH(bool, whole);
    QFETCH(QString, com3);

    PlaceSettings(placed, content);
    const QByteArray before = Placement();
    MessageRecorder messages;
    std::optional<FakeWindow> rig;
    {
        const MemoryGuard guard(256 * 1024);
        rig.emplace(std::set<int>{3});
    }
    QCOMPARE(Find<QComboBox>(*rig->window, "ComboPort")->toolTip(), com3);
    Set(*rig->window, "Combt=#7");
    rig->Open();

    const QString warning =
        QString("设置文件 %1 无法完整读取, 本次不保存设置!").arg(SettingsFile());
    QCOMPARE(messages.Texts(), whole ? QStringList() : QStringList{warning});
    for (const MessageBoxShown &m : messages.shown) {
        QCOMPARE(m.caption, QString("警告"));
        QCOMPARE(m.icon, QMessageBox::Warning);
    }
    if (whole) QCOMPARE(UserSettings().Value(BaudrateKey), QString("7"));
    else QCOMPARE(Placement(), before);
}

void TestSettings::windowOpensWhatItReads()
{
    QFETCH(int, placed);
    QFETCH(QByteArray, content);
    QFETCH(QString, com3);
    // A real window probes every port that the table's devices are not mapped away from.
    if (com3 == DefaultPortDevice(3)) QSKIP("this file leaves the machine's serial ports in play");

    PlaceSettings(placed, content);
    SimModuleOnPty module;
    QVERIFY(StartModule(module));
    MessageRecorder messages;
    frmMain window;
    auto *ports = Find<QComboBox>(window, "ComboPort");
    const int com3Entry = ports->findText("COM3");
    QCOMPARE(com3Entry >= 0, !com3.isEmpty());  // a refused port fails the probe
    if (com3.isEmpty()) return;
    ports->setCurrentIndex(com3Entry);
    QCOMPARE(ports->toolTip(), com3);
    Set(window, "Combt=#5");
    Click(window, "cmdOpenPort");
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());
    Click(window, "Command8");
    QTRY_COMPARE_WITH_TIMEOUT(Shown(window, "CH1"), QString("25.3"), 10000);
}

void TestSettings::ctlOpensWhatItReads()
{
    QFETCH(int, placed);
    QFETCH(QByteArray, content);
    QFETCH(bool, whole);
    QFETCH(QString, com3);

    PlaceSettings(placed, content);
    SimModuleOnPty module;
    QVERIFY(StartModule(module));
    // COM3 on the table's device could reach this machine's own serial port.
    if (com3 != DefaultPortDevice(3)) {
        const ProgramRun run = Ctl({"--port", "COM3", "read", "ch1"});
        QCOMPARE(run.err, com3.isEmpty() ? CtlRefusal(3) : QString());
        QCOMPARE(run.out, com3.isEmpty() ? QString() : QString("ch1 25.3\n"));
        QCOMPARE(run.status, com3.isEmpty() ? 2 : 0);
    }
    const ProgramRun run = Ctl({"--port", "COM99", "read", "ch1"});
    QCOMPARE(run.err,
             whole ? QString("kt84v-ctl: no device at COM99 (/dev/ttyUSB86)\n") : CtlRefusal(99));
    QCOMPARE(run.status, 2);
}

void TestSettings::simulatorKeepsUnreadableFile()
{
    QFETCH(int, placed);
    QFETCH(QByteArray, content);
    QFETCH(bool, whole);
    QFETCH(QString, com3);

    PlaceSettings(placed, content);
    const QByteArray before = Placement();
    QStringList arguments = {"--link", ModuleLink(), "--com", "3"};
    // Selecting probes every port: only where they are all mapped away.
    if (com3 == ModuleLink()) arguments << "--select";
    QProcess sim;
    sim.start(KT84V_SIM_PROGRAM, arguments);
    QVERIFY(sim.waitForReadyRead(10000));
    QCOMPARE(Placement() == before, !whole);  // a sound one is mapped to or selected in
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);  // it served all the same

    const QString said = QString::fromUtf8(sim.readAllStandardError());
    const QString kept = QString("设置文件 %1 无法完整读取, 保持原样").arg(SettingsFile());
    QVERIFY2(said.contains(kept) != whole, qPrintable(said));
    if (!whole) QCOMPARE(Placement(), before);
}

void TestSettings::windowSavesOnlyItsLines_data()
{
    QTest::addColumn<QByteArray>("before");  // null: no file
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("throughLink");  // the settings file a link to one elsewhere

    // The window saves ComPort=2 and Baudrate=7, in this order.
    const QByteArray both =
        Kept(9, 13, {"Baudrate = 7\r\n", "; the port\r\n", "ComPort=0\r\n", "ComPort=2\r\n"});
    QTest::newRow("both there, the last ComPort changed") << Kept() << both << false;
    QTest::newRow("both there, through a link") << Kept() << both << true;
    QTest::newRow("neither in [Config]")
        << Kept(9, 13) << Kept(9, 14, {"Language=zh\r\n", "ComPort=2\r\n", "Baudrate=7\r\n"})
        << false;
    QTest::newRow("no [Config]") << Kept(8, 14)
                                 << Kept(8, 14) + "[Config]\r\nComPort=2\r\nBaudrate=7\r\n"
                                 << false;
    QByteArray unended = Kept(8, 14);
    unended.chop(2);
    QTest::newRow("no [Config], no line end at the end")
        << unended << Kept(8, 14) + "[Config]\r\nComPort=2\r\nBaudrate=7\r\n"
        << false;
    QTest::newRow("no file") << QByteArray() << QByteArray("[Config]\nComPort=2\nBaudrate=7\n")
                             << false;
    const QByteArray full = "[Ports]\n" + QByteArray((1 << 20) - 9, ';') + '\n';
    QTest::newRow("1 MiB: saving would make it unreadable") << full << full << false;
}

void TestSettings::windowSavesOnlyItsLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, throughLink);

    const QString target = throughLink ? TestRoot() + "/elsewhere.conf" : SettingsFile();
    PlaceSettings(RegularFile, QByteArray());
    if (throughLink) QVERIFY(QFile::link(target, SettingsFile()));
    QFile::Permissions permissions;  // the user's own, not the default
    if (!before.isNull()) {
        QVERIFY(WriteFile(target, before));
        QVERIFY(
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        permissions = QFile::permissions(target);
    }

    MessageRecorder messages;
    FakeWindow rig({1, 2, 3});
    Set(*rig.window, "ComboPort=#2");
    Set(*rig.window, "Combt=#7");
    rig.Open();
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(ReadFile(target), after);
    QCOMPARE(QFileInfo(SettingsFile()).isSymLink(), throughLink);
    if (!before.isNull()) QCOMPARE(QFile::permissions(target), permissions);
}

void TestSettings::simulatorTakesBackItsMapping_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("during");  // "LINK" standing for the module's link

    const QByteArray users = QFile::encodeName(TestRoot() + "/users-adapter");
    QVERIFY(WriteFile(users, {}));
    QTest::newRow("COM7 not in [Ports]") << Kept() << Kept(5, 5, {"COM7=LINK\r\n"});
    QTest::newRow("COM7 the user's adapter: put back")
        << Kept(5, 5, {"COM7 = " + users + "\r\n"}) << Kept(5, 5, {"COM7 = LINK\r\n"});
    QTest::newRow("no [Ports]") << Kept(2, 5) << Kept(2, 5) + "[Ports]\r\nCOM7=LINK\r\n";
}

void TestSettings::simulatorTakesBackItsMapping()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, during);

    PlaceSettings(RegularFile, before);
    QProcess sim;
    sim.start(KT84V_SIM_PROGRAM, {"--link", ModuleLink(), "--com", "7"});
    QVERIFY(sim.waitForReadyRead(10000));
    QCOMPARE(ReadFile(SettingsFile()), during.replace("LINK", QFile::encodeName(ModuleLink())));
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
    QCOMPARE(ReadFile(SettingsFile()), before);
}

void TestSettings::reads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // empty: missing or unread
    QTest::addColumn<bool>("whole");

    const auto com3 = [](const char *name, const QByteArray &content) -> QTestData & {
        return QTest::newRow(name) << content << QString("Ports/COM3");
    };
    com3("plain", "[Ports]\nCOM3=/dev/ttyUSB0\n") << "/dev/ttyUSB0" << true;
    com3("blanks around key and value", "[Ports]\n \tCOM3 = /dev/my port \t\n")
        << "/dev/my port" << true;
    com3("a tab inside", "[Ports]\nCOM3=/a\tb\n") << "/a\tb" << true;
    com3("quoted, as Qt wrote a comma", "[Ports]\nCOM3=\"/a,b;c\"\n") << "/a,b;c" << true;
    com3("escapes unquoted, as Qt wrote them", "[Ports]\nCOM3=/a\\\\b\\\"c\n")
        << "/a\\b\"c" << true;
    com3("escapes quoted", "[Ports]\nCOM3=\" /a\\\\b\\\"c \"\n") << " /a\\b\"c " << true;
    com3("@@ for @", "[Ports]\nCOM3=@@home\n") << "@home" << true;
    com3("a BOM and CRLF", "\xEF\xBB\xBF[Ports]\r\nCOM3=/dev/x\r\n") << "/dev/x" << true;
    com3("a key twice: the last", "[Ports]\nCOM3=/a\nCOM3=/b\n") << "/b" << true;
    com3("a group twice", "[Ports]\nCOM2=/a\n[Config]\nComPort=1\n[Ports]\nCOM3=/b\n")
        << "/b" << true;
    com3("a comment", "[Ports]\n;COM3=/a\n") << "" << true;
    com3("before any group", "COM3=/a\n[Ports]\n") << "" << true;
    QTest::newRow("'#' starts a key") << QByteArray("[Ports]\n#COM3=/a\n") << "Ports/#COM3"
                                      << "/a" << true;
    com3("another line broken", "[Ports]\nCOM2=\"/a\nCOM3=/b\n") << "/b" << false;
    com3("a key twice, the last broken", "[Ports]\nCOM3=/a\nCOM3=\"/b\n") << "" << false;
    com3("under a group line that is broken", "[Ports\nCOM3=/a\n") << "" << false;
    com3("an unbalanced quote", "[Ports]\nCOM3=\"/a\n") << "" << false;
    com3("a quote inside", "[Ports]\nCOM3=/a\"b\"\n") << "" << false;
    com3("an unquoted comma: Qt's list", "[Ports]\nCOM3=/a,b\n") << "" << false;
    com3("an unquoted ';': Qt's comment", "[Ports]\nCOM3=/a ;b\n") << "" << false;
    com3("another escape", "[Ports]\nCOM3=/a\\tb\n") << "" << false;
    com3("a backslash at the end: Qt's continuation", "[Ports]\nCOM3=/a\\\n/b\n") << "" << false;
    com3("a lone @: Qt's type", "[Ports]\nCOM3=@Variant(x)\n") << "" << false;
    com3("a '%' in the key: Qt's escape", "[Ports]\nCOM%33=/a\n") << "" << false;
    com3("a CR inside the line", "[Ports]\nCOM3=/a\rCOM4=/b\n") << "" << false;
    com3("a control character", "[Ports]\nCOM3=/a\x7f\n") << "" << false;
    com3("not UTF-8", "[Ports]\nCOM3=/a\xff\n") << "" << false;
    com3("neither group nor key", "[Ports]\nCOM3\n") << "" << false;
}

void TestSettings::reads()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, whole);

    PlaceSettings(RegularFile, content);
    const UserSettings settings;
    QCOMPARE(settings.Value(key), value);
    QCOMPARE(settings.Whole(), whole);
}

void TestSettings::readsBackWhatItWrites_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("held");  // by a line

    QTest::newRow("plain") << "/dev/ttyUSB0" << true;
    QTest::newRow("spaces") << "/dev/serial/by-id/usb my adapter" << true;
    QTest::newRow("a comma") << "/tmp/a,b" << true;
    QTest::newRow("a quote") << "/tmp/a\"b" << true;
    QTest::newRow("a backslash") << "/tmp/a\\b" << true;
    QTest::newRow("a semicolon") << "/tmp/a;b" << true;
    QTest::newRow("an equals sign") << "/tmp/a=b" << true;
    QTest::newRow("blanks at the ends") << " \t/tmp/a " << true;
    QTest::newRow("a leading @") << "@home" << true;
    QTest::newRow("quotes around") << "\"/tmp/a\"" << true;
    QTest::newRow("Chinese") << "/tmp/串口" << true;
    QTest::newRow("all at once") << " @a \"b\", \\c; " << true;
    QTest::newRow("a line break") << "/tmp/a\nCOM4=/tmp/b" << false;
}

void TestSettings::readsBackWhatItWrites()
{
    QFETCH(QString, value);
    QFETCH(bool, held);

    // In a line there and in a new one.
    const QByteArray before = "[Ports]\nCOM3 = /tmp/old\n";
    PlaceSettings(RegularFile, before);
    UserSettings settings;
    settings.SetValue("Ports/COM3", value);
    settings.SetValue("Ports/COM4", value);
    QCOMPARE(settings.Save(), held);
    const UserSettings read;
    QVERIFY(read.Whole());
    if (!held) {
        QCOMPARE(ReadFile(SettingsFile()), before);
        return;
    }
    QCOMPARE(read.Value("Ports/COM3"), value);
    QCOMPARE(read.Value("Ports/COM4"), value);
}

KT84V_TEST_MAIN(QApplication, TestSettings)
#include "tst_settings.moc"
