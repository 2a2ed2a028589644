// The search engine against the port object on a fake library, in virtual time: the test
// plays the module, the 50 ms polls and the borrowed timer's ticks itself.

#include <QSignalSpy>
#include <limits>

#include "codec/frame.h"
#include "platform/timers.h"
#include "search/cautocomm.h"
#include "serial/ccomm.h"
#include "serial/commtables.h"
#include "tests/support/fakesio.h"
#include "tests/support/testenv.h"

namespace {

constexpr quint32 kNever = std::numeric_limits<quint32>::max();
constexpr quint32 kStart = 7;  // the search starts off the polls' beat

// A module on one port at one rate: it answers the probe after its turnaround, paced at its rate.
struct Module {
    int port;
    int rate;
    QByteArray answer;
    int extraDelayMs = 0;
};

QByteArray ProbeAnswer()
{
    return MakeFrame("01 03 0A 00 54 00 01 00 00 00 05 00 00");
}

double CharMs(int rate)
{
    return 10000.0 / rate;
}

class SearchRig
{
public:
    explicit SearchRig(std::set<int> ports)
        : sio(new FakeSio), comm(std::unique_ptr<SioLibrary>(sio), &clock)
    {
        sio->openable = std::move(ports);
        sio->onWrite = [this](int port, int rate, const QByteArray &) {
            for (const Module &m : modules) {
                if (m.port != port || m.rate != rate) continue;
                // Request and answer on the wire, 3.5 characters of silence, a 5 ms turnaround.
                const double ms = (8 + m.answer.size() + 3.5) * CharMs(rate) + 5 + m.extraDelayMs;
                arrivals.append({now + quint32(ms), m.answer});
            }
        };
        engine.InitComm(&comm, &timer, MakeFrame("00 03 00 00 00 05"));
        QObject::connect(&engine, &cAutoComm::OnlyPanelRate, [this](int port, int rate) {
            events << QStringLiteral("only %1 %2").arg(port).arg(rate);
        });
        QObject::connect(&engine, &cAutoComm::StartDetect, [this](int port, int rate) {
            events << QStringLiteral("start %1 %2").arg(port).arg(rate);
            attemptStart = now;
        });
        QObject::connect(&engine, &cAutoComm::EndDetect, [this](int port, int rate, bool ok) {
            events << QStringLiteral("end %1 %2 %3").arg(port).arg(rate).arg(ok ? "ok" : "timeout");
            attemptTimes << now - attemptStart;
        });
        QObject::connect(&engine, &cAutoComm::RecvData, [this](const QByteArray &data, bool &go) {
            events << "recv " + GetHEXString(data);
            go = continueAfterFind > 0;
            if (continueAfterFind > 0) --continueAfterFind;
        });
        QObject::connect(&engine, &cAutoComm::AllOK, [this] {
            events << "allok";
            done = true;
        });
    }

    // Runs the search to its end in virtual time.
    void Run()
    {
        now = kStart;
        clock.now = now;
        engine.StartAutoDetect();
        ArmAfterTick();
        quint32 nextPoll = 50;
        while (!done && now < 200000) {
            quint32 next = qMin(deadline, nextPoll);
            for (const auto &a : arrivals) next = qMin(next, a.first);
            now = clock.now = next;
            for (int i = int(arrivals.size()) - 1; i >= 0; --i) {
                if (arrivals[i].first != now) continue;
                sio->input += arrivals[i].second;
                arrivals.removeAt(i);
            }
            if (now == nextPoll) {
                nextPoll += 50;
                const int before = engine.DetectState();
                comm.PollTick();
                // The engine restarts its timer only when a report is taken as the answer, and
                // when an open it waited for has ended.
                const int after = engine.DetectState();
                if (before != after &&
                    (after == cAutoComm::Answered || before == cAutoComm::Connecting))
                    ArmAfterTick();
            }
            if (now == deadline) {
                deadline = kNever;
                engine.oTimer_Timer();
                ArmAfterTick();
            }
        }
    }

    // Expected events of an attempt that gets no answer.
    static QStringList Timeout(int port, int rate)
    {
        return {QStringLiteral("start %1 %2").arg(port).arg(rate),
                QStringLiteral("end %1 %2 timeout").arg(port).arg(rate)};
    }

    FakeSio *sio;
    FakeClock clock;
    cComm comm;
    Timer timer{SystemTimers()};
    cAutoComm engine;
    QList<Module> modules;
    QList<QPair<quint32, QByteArray>> arrivals;
    QStringList events;
    QList<quint32> attemptTimes;  // from each StartDetect to its EndDetect
    int continueAfterFind = 0;
    bool done = false;
    quint32 now = 0;

private:
    void ArmAfterTick() { deadline = timer.isActive() ? now + quint32(timer.interval()) : kNever; }

    quint32 deadline = kNever;
    quint32 attemptStart = 0;
};

// The rates a port is tried at: 56000, which has no code, is passed over.
const QVector<int> kTriedRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Every attempt of a port with nothing on it, as the search makes them.
QStringList SilentPort(int port)
{
    QStringList events;
    for (const int rate : kTriedRates) events << SearchRig::Timeout(port, rate);
    return events;
}

QStringList AbsentPorts(int from, int to)
{
    QStringList events;
    for (int port = from; port <= to; ++port) events << SearchRig::Timeout(port, 300);
    return events;
}

}  // namespace

class TestCAutoComm : public QObject
{
    Q_OBJECT
private slots:
    void baudList();
    void waits_data();
    void waits();
    void noModuleOnlyCom1();
    void moduleOnCom2At300();
    void continueGoesToNextRate();
    void answerCreditedToItsAttempt_data();
    void answerCreditedToItsAttempt();
    void staleBytesNotCredited();
    void badCrcIgnored_data();
    void badCrcIgnored();
    void rateWithoutCodePassedOver();
    void stopEndsTheSearch();
    void deviceServers();
    void deviceServerOpensLater_data();
    void deviceServerOpensLater();
};

void TestCAutoComm::baudList()
{
    cAutoComm engine;
    QCOMPARE(engine.BaudList(),
             (QVector<int>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200}));
}

void TestCAutoComm::waits_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("formula");  // the probe's own wait: 8 x 10 / rate x 4.5 s, 100 ms least
    QTest::newRow("300") << 300 << 1200;
    QTest::newRow("600") << 600 << 600;
    QTest::newRow("1200") << 1200 << 300;
    QTest::newRow("2400") << 2400 << 150;
    QTest::newRow("9600") << 9600 << 100;
    QTest::newRow("115200") << 115200 << 100;
}

void TestCAutoComm::waits()
{
    QFETCH(int, rate);
    QFETCH(int, formula);
    cAutoComm engine;
    Timer timer{SystemTimers()};
    engine.InitComm(nullptr, &timer, MakeFrame("00 03 00 00 00 05"));
    const int wait = engine.AttemptWaitMs(rate);
    QVERIFY(wait >= formula);
    // Probe and answer on the wire, the module's turnaround, the silence rule and a poll.
    const double reported = (8 + 15) * CharMs(rate) + 100 + 50;
    QVERIFY2(wait >= reported, qPrintable(QString("%1 < %2").arg(wait).arg(reported)));
}

void TestCAutoComm::noModuleOnlyCom1()
{
    SearchRig rig({1});
    rig.Run();
    QCOMPARE(rig.events, SilentPort(1) + AbsentPorts(2, 16) + QStringList{"allok"});
    // Each attempt on the open port waits its full time; absent ports none.
    for (int i = 0; i < kTriedRates.size(); ++i)
        QCOMPARE(rig.attemptTimes[i], quint32(rig.engine.AttemptWaitMs(kTriedRates[i])));
    QCOMPARE(rig.attemptTimes.mid(kTriedRates.size()), QList<quint32>(15, 0));
    QCOMPARE(rig.timer.interval(), 10);
    QVERIFY(!rig.timer.isActive());
    QVERIFY(!rig.comm.PortOpen());
    QVERIFY(rig.sio->open.empty());
}

void TestCAutoComm::moduleOnCom2At300()
{
    SearchRig rig({2});
    rig.modules = {{2, 300, ProbeAnswer()}};
    rig.Run();
    const QStringList expected =
        AbsentPorts(1, 1) +
        QStringList{"start 2 300", "recv " + GetHEXString(ProbeAnswer()), "end 2 300 ok", "allok"};
    QCOMPARE(rig.events, expected);
    QCOMPARE(rig.engine.ComPort(), 2);
    QCOMPARE(rig.engine.Baudrate(), 300);
    // The stop bits and parity it tells are those the port was set up with.
    auto *sameLine = new FakeSio;
    cComm reopened{std::unique_ptr<SioLibrary>(sameLine)};
    QCOMPARE(reopened.OpenComm(2, 300, rig.engine.StopBits(), rig.engine.Parity()),
             int(cComm::OpenOk));
    QCOMPARE(sameLine->calls.filter("ioctl"), rig.sio->calls.filter("ioctl"));
    QCOMPARE(rig.timer.interval(), 300);
    QVERIFY(!rig.comm.PortOpen());
    // The probe went out once, as composed.
    QCOMPARE(rig.sio->written, MakeFrame("00 03 00 00 00 05"));
}

void TestCAutoComm::continueGoesToNextRate()
{
    SearchRig rig({2});
    rig.modules = {{2, 300, ProbeAnswer()}};
    rig.continueAfterFind = 1;
    rig.Run();
    const QStringList found = {"start 2 300", "recv " + GetHEXString(ProbeAnswer()),
                               "end 2 300 ok"};
    QCOMPARE(rig.events.mid(2, 4), found + QStringList{"start 2 600"});
    QCOMPARE(rig.events.last(), QString("allok"));
    QCOMPARE(rig.events.filter("recv").size(), 1);
}

void TestCAutoComm::answerCreditedToItsAttempt_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("extraDelayMs");  // moves the answer's last byte across the poll beat
    for (const int rate : {1200, 2400, 9600, 115200}) {
        for (int delay = 0; delay < 50; delay += 7)
            QTest::addRow("%d, %d ms later", rate, delay) << rate << delay;
    }
}

void TestCAutoComm::answerCreditedToItsAttempt()
{
    QFETCH(int, rate);
    QFETCH(int, extraDelayMs);
    SearchRig rig({1});
    rig.modules = {{1, rate, ProbeAnswer(), extraDelayMs}};
    rig.Run();
    const QString end = QStringLiteral("end 1 %1 ok").arg(rate);
    QVERIFY2(rig.events.contains(end), qPrintable(rig.events.join(", ")));
    QCOMPARE(rig.events.filter(QRegularExpression(" ok$")).size(), 1);
    QCOMPARE(rig.engine.Baudrate(), rate);
}

void TestCAutoComm::staleBytesNotCredited()
{
    SearchRig rig({1});
    // A whole answer that turns up after the 300 attempt has given up, before the next probe.
    const quint32 gaveUp = kStart + 300 + quint32(rig.engine.AttemptWaitMs(300));
    rig.arrivals.append({gaveUp + 3, ProbeAnswer()});
    rig.Run();
    QCOMPARE(rig.events.filter("recv").size(), 0);
    QCOMPARE(rig.events, SilentPort(1) + AbsentPorts(2, 16) + QStringList{"allok"});
}

void TestCAutoComm::badCrcIgnored_data()
{
    QTest::addColumn<int>("rate");
    // At 300 the port object reports the answer within the wait; at 9600 mostly after it, when
    // the wait's end has collected the answer itself.
    QTest::newRow("300, reported while waiting") << 300;
    QTest::newRow("9600, collected at the wait's end") << 9600;
}

void TestCAutoComm::badCrcIgnored()
{
    QFETCH(int, rate);
    SearchRig rig({1});
    QByteArray damaged = ProbeAnswer();
    damaged[damaged.size() - 1] = char(damaged.back() ^ 0x01);
    rig.modules = {{1, rate, damaged}};
    rig.Run();
    QCOMPARE(rig.events, SilentPort(1) + AbsentPorts(2, 16) + QStringList{"allok"});
    // The attempt ran its whole wait: the bad answer did not end it early.
    QCOMPARE(rig.attemptTimes[kTriedRates.indexOf(rate)], quint32(rig.engine.AttemptWaitMs(rate)));
}

void TestCAutoComm::rateWithoutCodePassedOver()
{
    QCOMPARE(GetBaudCode(56000), -1);
    SearchRig rig({1});
    rig.modules = {{1, 115200, ProbeAnswer()}};
    rig.Run();
    QCOMPARE(rig.events.filter("56000"), QStringList{});
    const int at57600 = int(rig.events.indexOf("start 1 57600"));
    QCOMPARE(rig.events.at(at57600 - 1), QString("end 1 38400 timeout"));
    QCOMPARE(rig.events.mid(rig.events.size() - 3),
             (QStringList{"recv " + GetHEXString(ProbeAnswer()), "end 1 115200 ok", "allok"}));
}

void TestCAutoComm::stopEndsTheSearch()
{
    SearchRig rig({1});
    QObject::connect(&rig.engine, &cAutoComm::EndDetect, [&rig](int, int rate, bool) {
        if (rate == 1200) rig.engine.Stop();
    });
    rig.Run();
    QCOMPARE(rig.events,
             SearchRig::Timeout(1, 300) + SearchRig::Timeout(1, 600) + SearchRig::Timeout(1, 1200));
    QVERIFY(!rig.timer.isActive());
    QVERIFY(!rig.comm.PortOpen());
}

// A raw device server's port is tried once, at the panel's rate, and says so first; an RFC 2217
// server's port is walked as a local one. Both wait a network's allowance longer.
void TestCAutoComm::deviceServers()
{
    SearchRig rig({2, 3});
    rig.sio->kinds = {{2, PortKind::RawTcp}, {3, PortKind::Rfc2217}};
    rig.engine.SetPanelBaudrate(19200);
    rig.modules = {{2, 19200, ProbeAnswer()}};
    rig.continueAfterFind = 1;
    rig.Run();
    const QStringList expected =
        AbsentPorts(1, 1) +
        QStringList{"only 2 19200", "start 2 19200", "recv " + GetHEXString(ProbeAnswer()),
                    "end 2 19200 ok"} +
        SilentPort(3) + AbsentPorts(4, 16) + QStringList{"allok"};
    QCOMPARE(rig.events, expected);
    const LineAllowance network = AllowanceFor(PortKind::Rfc2217);
    QVERIFY(network.answerMs > 0);
    for (int i = 0; i < kTriedRates.size(); ++i) {
        QCOMPARE(rig.attemptTimes[2 + i],
                 quint32(rig.engine.AttemptWaitMs(kTriedRates[i], network)));
    }
}

void TestCAutoComm::deviceServerOpensLater_data()
{
    QTest::addColumn<int>("end");  // how the connect ends
    QTest::addColumn<bool>("found");
    QTest::newRow("connects") << int(SIO_OK) << true;
    QTest::newRow("never connects") << int(SIO_UNREACHABLE) << false;
}

// A device server's connect is waited for on the polls, not inside the engine's step: the
// attempt goes on from its end, probing an open port or leaving one that did not open.
void TestCAutoComm::deviceServerOpensLater()
{
    QFETCH(int, end);
    QFETCH(bool, found);
    SearchRig rig({2});
    rig.sio->kinds = {{2, PortKind::RawTcp}};
    rig.sio->pendingCalls = {"open"};
    rig.sio->pendingEnd = end;
    rig.engine.SetPanelBaudrate(19200);
    rig.modules = {{2, 19200, ProbeAnswer()}};
    rig.continueAfterFind = 1;
    rig.Run();
    const QStringList attempt =
        found ? QStringList{"recv " + GetHEXString(ProbeAnswer()), "end 2 19200 ok"}
              : QStringList{"end 2 19200 timeout"};
    const QStringList expected = AbsentPorts(1, 1) + QStringList{"only 2 19200", "start 2 19200"} +
                                 attempt + AbsentPorts(3, 16) + QStringList{"allok"};
    QCOMPARE(rig.events, expected);
    QCOMPARE(rig.sio->calls.filter("pending 2 0").size(), 1);
}

KT84V_TEST_MAIN(QCoreApplication, TestCAutoComm)
#include "tst_cautocomm.moc"
