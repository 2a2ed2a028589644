// The whole search through the real window, against simulated modules as COM1 and COM3: in
// virtual time, and once over real timers with the modules on pseudo-terminals.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/frmmain.h"
#include "codec/frame.h"
#include "device/registermap.h"
#include "platform/timers.h"
#include "serial/ccomm.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/deviceserver.h"
#include "tests/support/failingservers.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualmodule.h"
#include "tests/support/windowrig.h"

namespace {

constexpr int kSearchWaitMs = 60000;  // a whole search takes up to about 9 s
// The rates the search tries: 56000 has no code and is passed over without a line.
const QList<int> kRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

QStringList Attempt(int port, int rate, bool answered)
{
    return {QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(port).arg(rate),
            QStringLiteral("完成检测: COM-%1, 波特率 = %2, %3")
                .arg(port)
                .arg(rate)
                .arg(answered ? "通讯正常" : "通讯超时")};
}

// The search's last line starts so, found or not.
constexpr char kSearchOver[] = "检测完成!";

bool SearchOver(frmMain &window)
{
    const QStringList lines = LogLines(window);
    return !lines.isEmpty() && lines.last().startsWith(kSearchOver);
}

// The log of a search that finds a module at station 1 on `port` at `rate` (0: finds none).
QStringList SearchLog(int port, int rate)
{
    QStringList lines;
    for (int p = 1; p <= 16; ++p) {
        for (const int r : kRates) {
            if (p == port && r == rate) {
                const QString answer =
                    GetHEXString(MakeFrame(QStringLiteral("01 03 0A 00 54 00 01 00 00 00 %1 00 00")
                                               .arg(ModuleBaudIndex(rate), 2, 16, QLatin1Char('0'))
                                               .toUpper()));
                const QStringList found = Attempt(p, r, true);
                return lines + QStringList{found[0], "收到: ", "    " + answer, found[1],
                                           "检测完成! 站地址 = 1"};
            }
            lines += Attempt(p, r, false);
            if (p == 2 || p > 3) break;  // absent ports end at their first rate
        }
    }
    return lines << kSearchOver;
}

// A simulated module that hears nothing: a port that opens but never answers.
void Silence(SimModuleCore &m)
{
    m.faults.noAnswer = true;
}

std::unique_ptr<SimModuleOnPty> SilentModule()
{
    auto sim = std::make_unique<SimModuleOnPty>();
    sim->Update(Silence);
    return sim;
}

// Ctrl+F searches all ports and rates, from the fields cleared to the module found on COM3 at
// rate, on the window's time (virtual when given); the port is left closed.
void SearchFinds(frmMain &window, VirtualTime *time, int rate, const MessageRecorder &messages)
{
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Set(window, "CH1=1");
    Set(window, "bt=#6");
    const int logged = int(LogLines(window).size());
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);  // Ctrl+F: "自动查找"
    // A shortcut clicks a moment later, on Qt's own timer.
    QTRY_VERIFY(!Find(window, "Command1")->isEnabled());
    QCOMPARE(window.PendingRequest, -1);
    QCOMPARE(Shown(window, "CH1"), QString(" "));
    QCOMPARE(Shown(window, "bt"), QString("300"));
    QCOMPARE(Shown(window, "just1"), QString(" "));
    QCOMPARE(Shown(window, "fhGPRSaddr"), QString(" "));

    QVERIFY(WaitUntil(
        time, [&] { return SearchOver(window); }, kSearchWaitMs));
    QCOMPARE(LogLines(window).mid(logged), SearchLog(3, rate));
    QCOMPARE(Shown(window, "ComboPort"), QString("COM3"));
    QCOMPARE(Shown(window, "Combt"), QString::number(rate));
    QVERIFY(Find(window, "Command1")->isEnabled());
    QCOMPARE(window.PendingRequest, -1);
    QVERIFY(messages.shown.isEmpty());
}

// The window on a fake library in virtual time, with a module on each of the given ports.
struct VirtualRig {
    explicit VirtualRig(std::set<int> ports) : fake(ports)
    {
        for (const int port : ports)
            modules.emplace(std::piecewise_construct, std::forward_as_tuple(port),
                            std::forward_as_tuple(fake.time, *fake.sio, port));
    }
    // Starts every module.
    void Start()
    {
        for (auto &[port, module] : modules) module.Start();
    }
    FakeWindow fake;
    std::map<int, VirtualModule> modules;
};

}  // namespace

class TestFrmMainSearch : public QObject
{
    Q_OBJECT
private slots:
    void findsModule_data();
    void findsModule();
    void foundLineOpensAtOnce();
    void portAbsentFromList();
    void noModule();
    void rawServerTriedOnce();
    void closingDuringSearch();
    void serverConnectHoldsNothing();
    void shortcutOnlyWhileEnabled();
};

void TestFrmMainSearch::findsModule_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("onPty");          // over real timers, the modules on pseudo-terminals
    QTest::addColumn<bool>("throughServer");  // COM3 through ser2net, with RFC 2217
    for (const int rate : kRates) QTest::addRow("%d", rate) << rate << false << false;
    QTest::newRow("9600 on a pseudo-terminal") << 9600 << true << false;
    QTest::newRow("19200 through an RFC 2217 device server") << 19200 << true << true;
}

void TestFrmMainSearch::findsModule()
{
    QFETCH(int, rate);
    QFETCH(bool, onPty);
    QFETCH(bool, throughServer);
    const auto atRate = [rate](SimModuleCore &m) { m.SetRate(rate); };
    MessageRecorder messages;
    if (!onPty) {
        VirtualRig rig({1, 3});
        rig.modules.at(1).Update(Silence);
        rig.modules.at(3).Update(atRate);
        rig.Start();
        SearchFinds(*rig.fake.window, &rig.fake.time, rate, messages);
        QVERIFY(rig.fake.sio->open.empty());
        return;
    }
    auto com1 = SilentModule();
    SimModuleOnPty com3;
    com3.Update(atRate);
    QVERIFY(com1->Start());
    QVERIFY(com3.Start());
    DeviceServer server(com3.DevicePath());
    QString why;
    if (throughServer) QVERIFY2(server.Start(&why), qPrintable(why));
    MapPorts(
        {{1, com1->DevicePath()}, {3, throughServer ? server.Rfc2217Target() : com3.DevicePath()}});
    frmMain window;
    SearchFinds(window, nullptr, rate, messages);
    if (QTest::currentTestFailed()) return;
    cComm other;
    QCOMPARE(other.OpenComm(3, rate, 0, 0), int(cComm::OpenOk));
}

// The tool cannot set a raw device server's line: its port is tried once, at the panel's rate,
// and the log says so.
void TestFrmMainSearch::rawServerTriedOnce()
{
    SimModuleOnPty com3;
    QVERIFY(com3.Start());
    DeviceServer server(com3.DevicePath());
    QString why;
    QVERIFY2(server.Start(&why), qPrintable(why));
    MapPorts({{3, server.RawTarget()}});
    MessageRecorder messages;
    frmMain window;
    Set(window, "Combt=#5");
    Click(window, "Command1");
    QVERIFY(WaitUntil(
        nullptr, [&] { return SearchOver(window); }, kSearchWaitMs));
    QCOMPARE(LogLines(window).filter("COM-3"),
             QStringList{"COM-3 为透传设备服务器, 波特率在服务器中设定: 只以 9600 检测一次"} +
                 Attempt(3, 9600, true));
    QCOMPARE(LogLines(window).last(), QString("检测完成! 站地址 = 1"));
    QCOMPARE(Shown(window, "Combt"), QString("9600"));
    QVERIFY(messages.shown.isEmpty());
}

// The panel is left on the line the module answered on and on its station: "打开" and a read
// work at once, whatever stop bits, parity and address were selected before.
void TestFrmMainSearch::foundLineOpensAtOnce()
{
    MessageRecorder messages;
    VirtualRig rig({1});
    rig.modules.at(1).Update([](SimModuleCore &m) {
        m.SetRate(2400);
        m.SetAddress(7);
    });
    rig.Start();
    frmMain &window = *rig.fake.window;
    Set(window, "StopBit=#1");  // "2"
    Set(window, "Parity=#2");   // "Even"
    Set(window, "Slaveaddr=3");
    Click(window, "Command1");
    QVERIFY(rig.fake.time.RunUntil([&] { return SearchOver(window); }, kSearchWaitMs));
    QCOMPARE(LogLines(window).last(), QString("检测完成! 站地址 = 7"));
    QCOMPARE(Shown(window, "Combt"), QString("2400"));
    QCOMPARE(Shown(window, "StopBit"), QString("1"));
    QCOMPARE(Shown(window, "Parity"), QString("None"));
    QCOMPARE(Shown(window, "Slaveaddr"), QString("7"));

    OpenPort(window);
    Click(window, "Command8");  // CH1's "读取"
    rig.fake.time.RunUntil([&] { return Shown(window, "CH1") == "25.3"; }, 5000);
    QCOMPARE(Shown(window, "CH1"), QString("25.3"));
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainSearch::portAbsentFromList()
{
    MessageRecorder messages;
    VirtualRig rig({1});
    rig.modules.at(1).Update(Silence);
    rig.Start();
    frmMain &window = *rig.fake.window;
    QCOMPARE(Find<QComboBox>(window, "ComboPort")->count(), 1);  // COM3 is not there yet
    Set(window, "Combt=#5");

    // Plugged in after the window has listed its ports.
    VirtualModule com3(rig.fake.time, *rig.fake.sio, 3);
    com3.Update([](SimModuleCore &m) { m.SetRate(1200); });
    com3.Start();
    Click(window, "Command1");
    QVERIFY(rig.fake.time.RunUntil([&] { return SearchOver(window); }, kSearchWaitMs));
    QVERIFY(LogLines(window).contains("完成检测: COM-3, 波特率 = 1200, 通讯正常"));
    QCOMPARE(Shown(window, "ComboPort"), QString("COM1"));
    QCOMPARE(Shown(window, "Combt"), QString("1200"));
}

void TestFrmMainSearch::noModule()
{
    MessageRecorder messages;
    VirtualRig rig({1, 3});
    for (auto &[port, module] : rig.modules) module.Update(Silence);
    rig.Start();
    frmMain &window = *rig.fake.window;
    Set(window, "ComboPort=#1");
    Set(window, "Combt=#4");
    const int logged = int(LogLines(window).size());
    Click(window, "Command1");
    QVERIFY(rig.fake.time.RunUntil([&] { return SearchOver(window); }, kSearchWaitMs));
    QCOMPARE(LogLines(window).mid(logged), SearchLog(0, 0));
    QCOMPARE(Shown(window, "ComboPort"), QString("COM3"));
    QCOMPARE(Shown(window, "Combt"), QString("4800"));
    QVERIFY(Find(window, "Command1")->isEnabled());
    QCOMPARE(window.findChild<Timer *>("Timer1")->interval(), 10);
}

void TestFrmMainSearch::closingDuringSearch()
{
    auto com1 = SilentModule();
    QVERIFY(com1->Start());
    MapPorts({{1, com1->DevicePath()}});
    MessageRecorder messages;
    auto *window = new frmMain;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<frmMain> alive(window);
    Click(*window, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(LogLines(*window).contains("开始检测: COM-1, 波特率 = 600"), 10000);
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 5000);
    QTest::qWait(1500);  // nothing of the search runs on
    cComm other;
    QCOMPARE(other.OpenComm(1, 9600, 0, 0), int(cComm::OpenOk));
}

// A device server that never takes the search's connection holds neither the window nor the
// search: keys typed while it connects arrive, and its attempt ends as a port that does not open.
void TestFrmMainSearch::serverConnectHoldsNothing()
{
    const FailingServers failing;
    MapPorts({{1, failing.Target("unanswering")}});
    MessageRecorder messages;
    frmMain window;
    Set(window, "Combt=#5");
    auto *address = Find<QLineEdit>(window, "Slaveaddr");
    address->clear();
    const QStringList attempt = Attempt(1, 9600, false);
    Click(window, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(LogLines(window).contains(attempt[0]), 10000);
    PostKeys(address, "1234");
    QTest::qWait(300);
    QCOMPARE(address->text(), QString("1234"));
    QVERIFY(!LogLines(window).contains(attempt[1]));

    QVERIFY(WaitUntil(
        nullptr, [&] { return SearchOver(window); }, kSearchWaitMs));
    QVERIFY(LogLines(window).contains(attempt[1]));
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainSearch::shortcutOnlyWhileEnabled()
{
    SimModuleOnPty com1;
    QVERIFY(com1.Start());
    MapPorts({{1, com1.DevicePath()}});
    MessageRecorder messages;
    frmMain window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Click(window, "cmdOpenPort");
    QVERIFY(!Find(window, "Command1")->isEnabled());
    const int logged = int(LogLines(window).size());
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QTest::qWait(500);
    QCOMPARE(LogLines(window).size(), logged);  // no search while the port is open
    QCOMPARE(messages.Texts(), QStringList{"请先关闭串口"});
    QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
    QCOMPARE(window.PendingRequest, 0);
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());
    QCOMPARE(Find(window, "Command1")->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

KT84V_TEST_MAIN(QApplication, TestFrmMainSearch)
#include "tst_frmmain_search.moc"
