// The serial port object against a fake library and a fake clock: every tick is driven here.

#include <QSignalSpy>

#include "codec/frame.h"
#include "platform/timers.h"
#include "serial/ccomm.h"
#include "serial/commtables.h"
#include "tests/support/fakesio.h"
#include "tests/support/testenv.h"

namespace {

struct Rig {
    Rig() : sio(new FakeSio), comm(std::unique_ptr<SioLibrary>(sio), &clock)
    {
        comm.InitObject(&timer);
    }

    // One polling tick at the given time.
    void TickAt(quint32 ms)
    {
        clock.now = ms;
        comm.PollTick();
    }

    // Ticks every 50 ms from `from` to `to`, both included.
    void TickEvery50(quint32 from, quint32 to)
    {
        for (quint32 t = from; TicksElapsed(from, t) <= TicksElapsed(from, to); t += 50) TickAt(t);
    }

    FakeSio *sio;  // owned by comm
    FakeClock clock;
    Timer timer{SystemTimers()};
    cComm comm;
};

// A line flooding the port; the pattern's period, 251, divides no chunk, so a chunk out of
// place shows.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(i % 251);
    return bytes;
}

}  // namespace

class TestCComm : public QObject
{
    Q_OBJECT
private slots:
    void baudCodes_data();
    void baudCodes();
    void tableFilledOnce();
    void initObjectStopsTimer();
    void openSucceeds();
    void openWhileOpen();
    void openWithoutBaudCode();
    void openFailures_data();
    void openFailures();
    void writeTimeouts_data();
    void writeTimeouts();
    void rateZeroAtOpen();
    void bursts_data();
    void bursts();
    void receptionReportedAfterClose();
    void getDataTwice();
    void portList();
    void portListKeepsOwnPort();
    void flood();
    void drainPerTick_data();
    void drainPerTick();
    void tickCounterWrap();
    void lostDevice();
    void failedWrite_data();
    void failedWrite();
    void discardInput();
    void dueOnTheLinePassesOn();
    void deviceServerPort();
    void openEndsLater_data();
    void openEndsLater();
    void openCancelled();
};

void TestCComm::baudCodes_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("code");
    const int rates[] = {50,   75,   110,  134,   150,   300,   600,    1200,   1800,   2400,
                         4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int code = 0; code < BaudTableSize; ++code)
        QTest::addRow("%d", rates[code]) << rates[code] << code;
    QTest::newRow("43000") << 43000 << -1;
    QTest::newRow("56000") << 56000 << -1;
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("-9600") << -9600 << -1;
}

void TestCComm::baudCodes()
{
    QFETCH(int, rate);
    QFETCH(int, code);
    Rig rig;  // a port object fills the table
    QCOMPARE(GetBaudCode(rate), code);
    if (code >= 0) QCOMPARE(GetBaudRate(code), rate);
}

void TestCComm::tableFilledOnce()
{
    Rig first;
    Rig second;
    QCOMPARE(CommTableFills(), 1);
}

void TestCComm::initObjectStopsTimer()
{
    Timer timer(SystemTimers());
    timer.start(1000);
    FakeClock clock;
    cComm comm(std::make_unique<FakeSio>(), &clock);
    comm.InitObject(&timer);
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.interval(), 50);
}

void TestCComm::openSucceeds()
{
    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 1, 2), int(cComm::OpenOk));
    QVERIFY(rig.comm.PortOpen());
    QVERIFY(rig.timer.isActive());
    // Mode word 31 = 8 data bits (3) | two stop bits (4) | even parity (24); 9600 is code 12.
    // Then what the device holds is dropped: it answers nothing of this user's.
    const QStringList expected = {
        "open 3",  "ioctl 3 12 31", "flowctrl 3 0",           "DTR 3 1",
        "RTS 3 1", "getbaud 3",     "SetWriteTimeouts 3 100", "flush 3 0"};
    QCOMPARE(rig.sio->calls, expected);
    QCOMPARE(rig.comm.LastOpenError(), int(SIO_OK));
}

void TestCComm::openWhileOpen()
{
    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 1, 2), int(cComm::OpenOk));
    rig.sio->calls.clear();
    QCOMPARE(rig.comm.OpenComm(5, 300, 0, 0), int(cComm::AlreadyOpen));
    QVERIFY(rig.sio->calls.isEmpty());
    QVERIFY(rig.comm.PortOpen());
    QVERIFY(rig.timer.isActive());

    // Neither the port nor the codes were touched: out-of-range indexes keep two stop bits
    // and even parity.
    rig.comm.CloseComm();
    QCOMPARE(rig.sio->calls, QStringList{"close 3"});
    QCOMPARE(rig.comm.OpenComm(3, 9600, 9, 9), int(cComm::OpenOk));
    QVERIFY(rig.sio->calls.contains("ioctl 3 12 31"));
}

void TestCComm::openWithoutBaudCode()
{
    for (const int rate : {43000, 56000}) {
        Rig rig;
        rig.timer.start();  // polling from an earlier open stays as it was
        QCOMPARE(rig.comm.OpenComm(3, rate, 1, 2), int(cComm::NoBaudCode));
        QVERIFY(rig.sio->calls.isEmpty());
        QVERIFY(!rig.comm.PortOpen());
        QVERIFY(rig.timer.isActive());
        // The stop-bit and parity codes were set before the rate was looked up.
        QCOMPARE(rig.comm.OpenComm(3, 9600, 9, 9), int(cComm::OpenOk));
        QVERIFY(rig.sio->calls.contains("ioctl 3 12 31"));
    }
}

void TestCComm::openFailures_data()
{
    QTest::addColumn<QString>("failing");  // set-up call that fails; empty: sio_open fails
    QTest::addColumn<int>("openResult");
    QTest::addColumn<QString>("lastCall");
    QTest::addColumn<int>("lastOpenError");

    QTest::newRow("busy") << "" << int(SIO_BUSY) << "open 3" << int(SIO_BUSY);
    QTest::newRow("no permission") << "" << int(SIO_NOPERM) << "open 3" << int(SIO_NOPERM);
    QTest::newRow("no device") << "" << int(SIO_NODEVICE) << "open 3" << int(SIO_NODEVICE);
    QTest::newRow("ioctl") << "ioctl" << 0 << "ioctl 3 12 3" << int(SIO_FAIL);
    QTest::newRow("flowctrl") << "flowctrl" << 0 << "flowctrl 3 0" << int(SIO_FAIL);
    QTest::newRow("DTR") << "DTR" << 0 << "DTR 3 1" << int(SIO_FAIL);
    QTest::newRow("RTS") << "RTS" << 0 << "RTS 3 1" << int(SIO_FAIL);
}

void TestCComm::openFailures()
{
    QFETCH(QString, failing);
    QFETCH(int, openResult);
    QFETCH(QString, lastCall);
    QFETCH(int, lastOpenError);

    Rig rig;
    rig.timer.start();
    if (openResult != 0) {
        rig.sio->openable.erase(3);
        rig.sio->openResult[3] = openResult;
    }
    rig.sio->failing = failing;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenFailed));
    QVERIFY(!rig.comm.PortOpen());
    QVERIFY(!rig.timer.isActive());
    QCOMPARE(rig.comm.LastOpenError(), lastOpenError);
    // The failing call is the last set-up step tried; the port is closed after it.
    QCOMPARE(rig.sio->calls.at(rig.sio->calls.size() - 2), lastCall);
    QCOMPARE(rig.sio->calls.last(), QString("close 3"));
    QVERIFY(rig.sio->open.empty());
}

void TestCComm::writeTimeouts_data()
{
    QTest::addColumn<int>("reportedRate");
    QTest::addColumn<int>("timeout");
    QTest::newRow("300") << 300 << 1707;
    QTest::newRow("600") << 600 << 853;
    QTest::newRow("1200") << 1200 << 512;
    QTest::newRow("115200") << 115200 << 512;
    QTest::newRow("rate reported as 0") << 0 << 512;
    QTest::newRow("negative rate") << -1 << 512;
}

void TestCComm::writeTimeouts()
{
    QFETCH(int, reportedRate);
    QFETCH(int, timeout);

    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    rig.sio->reportRate = true;
    rig.sio->reportedRate = reportedRate;
    rig.sio->writeTimeout = 777;
    rig.sio->writeTimeoutsSet.clear();
    QSignalSpy sent(&rig.comm, &cComm::OnSend);

    const QByteArray frame = MakeFrame("01 03 00 28 00 01");
    QVERIFY(rig.comm.SendData(frame));

    QCOMPARE(rig.sio->writeTimeoutsSet, (QList<qint32>{timeout, 777}));
    QCOMPARE(rig.sio->written, frame);
    QCOMPARE(rig.sio->calls.filter("write").size(), 1);  // one call for the whole frame
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toByteArray(), frame);
}

void TestCComm::rateZeroAtOpen()
{
    Rig rig;
    rig.sio->reportRate = true;
    rig.sio->reportedRate = 0;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QCOMPARE(rig.sio->writeTimeoutsSet, QList<qint32>{100});
}

void TestCComm::bursts_data()
{
    QTest::addColumn<quint32>("gap");
    QTest::addColumn<int>("receptions");
    QTest::newRow("60 ms apart: one reception") << 60u << 1;
    QTest::newRow("200 ms apart: two receptions") << 200u << 2;
}

void TestCComm::bursts()
{
    QFETCH(quint32, gap);
    QFETCH(int, receptions);

    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QSignalSpy complete(&rig.comm, &cComm::OnComm);
    QByteArray collected;
    connect(&rig.comm, &cComm::OnComm, [&] { collected += rig.comm.GetData(); });

    // The first burst is there for the tick at 0, the second for the first tick after the gap.
    rig.sio->input = "\x01\x03\x02";
    for (quint32 t = 0; t <= gap + 400; t += 10) {
        if (t == gap) rig.sio->input += QByteArray("\x00\xFD\x79\xC5", 4);
        if (t % 50 == 0) rig.TickAt(t);
        else rig.clock.now = t;
    }
    QCOMPARE(complete.count(), receptions);
    QCOMPARE(collected, QByteArray("\x01\x03\x02\x00\xFD\x79\xC5", 7));
}

void TestCComm::receptionReportedAfterClose()
{
    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QSignalSpy complete(&rig.comm, &cComm::OnComm);
    rig.sio->input = "\x01\x03";
    rig.TickAt(1000);
    rig.comm.CloseComm();
    QVERIFY(rig.timer.isActive());  // closing leaves polling on
    rig.TickEvery50(1050, 1100);
    QCOMPARE(complete.count(), 0);  // not more than 100 ms yet
    rig.TickAt(1150);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(rig.comm.GetData(), QByteArray("\x01\x03"));
}

void TestCComm::getDataTwice()
{
    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    rig.sio->input = "abc";
    rig.TickAt(0);
    QCOMPARE(rig.comm.DataLen(), 3);
    QCOMPARE(rig.comm.GetData(), QByteArray("abc"));
    QCOMPARE(rig.comm.DataLen(), 0);
    QVERIFY(rig.comm.GetData().isEmpty());
}

void TestCComm::portList()
{
    Rig rig;
    rig.sio->openable = {1, 3};
    rig.sio->openResult[2] = SIO_BUSY;
    QVector<int> list;
    QCOMPARE(rig.comm.GetComPortList(list), 2);
    QCOMPARE(list, (QVector<int>{1, 3}));
    // Every number is closed again, opened or not.
    QCOMPARE(rig.sio->calls.filter("close").size(), 100);
    QVERIFY(rig.sio->open.empty());
}

void TestCComm::portListKeepsOwnPort()
{
    Rig rig;
    rig.sio->openable = {1, 3};
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QVector<int> list;
    QCOMPARE(rig.comm.GetComPortList(list), 2);
    QCOMPARE(list, (QVector<int>{1, 3}));
    QVERIFY(!rig.sio->calls.contains("close 3"));
    QVERIFY(rig.comm.PortOpen());
    QVERIFY(rig.sio->open.count(3));
}

void TestCComm::flood()
{
    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    const QByteArray flood = Pattern(30000);
    rig.sio->input = flood;
    for (quint32 t = 0; !rig.sio->input.isEmpty(); t += 50) {
        rig.TickAt(t);
        QVERIFY(rig.comm.DataLen() <= cComm::BufferSize);
    }
    QCOMPARE(rig.comm.DataLen(), cComm::BufferSize);
    QCOMPARE(rig.comm.GetData(), flood.left(cComm::BufferSize));
    // Room again once taken.
    rig.sio->input = "next";
    rig.TickAt(100000);
    QCOMPARE(rig.comm.GetData(), QByteArray("next"));
}

void TestCComm::drainPerTick_data()
{
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("collected");
    // 115200 bit/s bring 5000 bytes in about 430 ms.
    QTest::newRow("a late tick at 115200") << 5000 << 5000;
    // A line that never stops leaves the tick after one buffer's worth.
    QTest::newRow("more than the buffer holds") << 30000 << int(cComm::BufferSize);
}

void TestCComm::drainPerTick()
{
    QFETCH(int, waiting);
    QFETCH(int, collected);

    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    const QByteArray input = Pattern(waiting);
    rig.sio->input = input;
    rig.TickAt(0);
    QCOMPARE(rig.comm.DataLen(), collected);
    QCOMPARE(rig.comm.GetData(), input.left(collected));
    QCOMPARE(rig.sio->input, input.mid(collected));  // left for the next tick
}

void TestCComm::tickCounterWrap()
{
    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QSignalSpy complete(&rig.comm, &cComm::OnComm);
    const quint32 start = 0xFFFFFFFFu - 60;  // the counter wraps between the ticks
    rig.sio->input = "x";
    rig.TickAt(start);
    rig.TickAt(start + 50);
    rig.TickAt(start + 100);
    QCOMPARE(complete.count(), 0);
    rig.TickAt(start + 150);
    QCOMPARE(complete.count(), 1);
}

void TestCComm::lostDevice()
{
    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QSignalSpy lost(&rig.comm, &cComm::OnPortLost);
    QSignalSpy complete(&rig.comm, &cComm::OnComm);

    rig.sio->input = "ab";
    rig.sio->lost = true;  // the adapter hands over what came before, then reports the loss
    rig.TickAt(0);
    QCOMPARE(lost.count(), 0);
    rig.TickAt(50);
    QCOMPARE(lost.count(), 1);
    QVERIFY(!rig.comm.PortOpen());
    QVERIFY(rig.sio->calls.contains("close 3"));

    rig.TickEvery50(100, 500);
    QCOMPARE(lost.count(), 1);  // one event, however long polling goes on
    QCOMPARE(complete.count(), 1);
    QCOMPARE(rig.comm.GetData(), QByteArray("ab"));

    // The port opens again once the device is back.
    rig.sio->lost = false;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
}

void TestCComm::failedWrite_data()
{
    QTest::addColumn<int>("writeResult");
    QTest::addColumn<bool>("lost");
    QTest::newRow("part of the frame") << 3 << false;
    QTest::newRow("refused") << int(SIO_FAIL) << false;
    QTest::newRow("device gone") << int(SIO_LOST) << true;
}

void TestCComm::failedWrite()
{
    QFETCH(int, writeResult);
    QFETCH(bool, lost);

    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    rig.sio->writeTimeout = 777;
    rig.sio->writeResult = writeResult;
    rig.sio->lost = lost;
    QSignalSpy sent(&rig.comm, &cComm::OnSend);
    QSignalSpy lostEvents(&rig.comm, &cComm::OnPortLost);

    QVERIFY(!rig.comm.SendData(MakeFrame("01 03 00 28 00 01")));
    QCOMPARE(sent.count(), 0);
    QCOMPARE(rig.sio->writeTimeoutsSet.last(), 777);  // restored all the same
    QCOMPARE(rig.comm.PortOpen(), !lost);
    QCOMPARE(lostEvents.count(), int(lost));
    rig.TickEvery50(0, 200);
    QCOMPARE(lostEvents.count(), int(lost));  // the polls that follow do not tell it again

    rig.sio->writeResult.reset();
    rig.sio->lost = false;
    if (lost) QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QVERIFY(rig.comm.SendData(MakeFrame("01 03 00 28 00 01")));
    QCOMPARE(sent.count(), 1);
}

void TestCComm::discardInput()
{
    Rig rig;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QSignalSpy complete(&rig.comm, &cComm::OnComm);
    rig.sio->input = "old";
    rig.TickAt(0);             // collected
    rig.sio->input = "older";  // waiting in the library
    rig.comm.DiscardInput();
    QCOMPARE(rig.comm.DataLen(), 0);
    QVERIFY(rig.sio->input.isEmpty());
    rig.TickEvery50(50, 500);
    QCOMPARE(complete.count(), 0);  // the reception under way is not reported any more
    rig.sio->input = "new";
    rig.TickEvery50(550, 700);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(rig.comm.GetData(), QByteArray("new"));
}

void TestCComm::dueOnTheLinePassesOn()
{
    // An open drops what the device holds and keeps what was collected; it knows what the
    // port's last user left due on the line, and a close leaves what is due for the next.
    const QString device = QStringLiteral("/dev/ttyTEST0");
    const QByteArray moduleTemp = MakeFrame("01 03 00 05 00 01");
    const QByteArray id = MakeFrame("01 03 00 21 00 01");
    Rig first;
    first.sio->devices = {{3, device}};
    QCOMPARE(first.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    first.sio->input = "old";
    first.TickAt(0);
    first.comm.CloseComm();
    first.sio->input = "held";
    QCOMPARE(first.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QVERIFY(first.sio->input.isEmpty());
    QCOMPARE(first.comm.DataLen(), 3);
    first.comm.Guard().Ended(moduleTemp, false, 200);
    first.comm.CloseComm();

    Rig next;  // another program, on a clock of its own
    next.sio->devices = {{3, device}};
    next.clock.now = 50000;
    QCOMPARE(next.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    const int left = next.comm.Guard().LateAnswerMsLeft(id);
    QVERIFY2(left > 150 && left <= 200, qPrintable(QString::number(left)));
    QCOMPARE(next.comm.Guard().LateAnswerMsLeft(moduleTemp), 0);  // it would answer it rightly
    QCOMPARE(next.comm.Guard().LateAnswerMsLeft(MakeFrame("02 03 00 21 00 01")), 0);

    // Where the program may end at any request, what is due is left before each goes out.
    next.comm.SetLeaveDueOnEachRequest(true);
    QList<DueAnswer> leftWhileSending;
    next.sio->onWrite = [&](int, int, const QByteArray &) {
        leftWhileSending = LoadDueAnswers(device);
    };
    QVERIFY(next.comm.SendRequest(id, 118));
    QCOMPARE(leftWhileSending.size(), 2);
    QCOMPARE(leftWhileSending.last().request, id);
    next.comm.Guard().Ended(id, true, 118);
    next.clock.now += 300;  // the module temperature's late answer is over
    next.comm.CloseComm();
    QVERIFY(LoadDueAnswers(device).isEmpty());
}

// A device server's port: listed without being opened, its own reason when its line cannot be
// set, and a reception that a network's gap of up to 300 ms does not cut in two.
void TestCComm::deviceServerPort()
{
    Rig rig;
    rig.sio->openable = {1};
    rig.sio->kinds = {{3, PortKind::Rfc2217}};
    QVector<int> list;
    QCOMPARE(rig.comm.GetComPortList(list), 2);
    QCOMPARE(list, (QVector<int>{1, 3}));
    QVERIFY(!rig.sio->calls.contains("open 3"));

    rig.sio->openable.insert(3);
    rig.sio->failing = "ioctl";
    rig.sio->failResult = SIO_RATEREFUSED;
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenFailed));
    QCOMPARE(rig.comm.LastOpenError(), int(SIO_RATEREFUSED));

    rig.sio->failing.clear();
    QCOMPARE(rig.comm.OpenComm(3, 9600, 0, 0), int(cComm::OpenOk));
    QCOMPARE(rig.comm.SilenceMs(), 300u);
    QSignalSpy complete(&rig.comm, &cComm::OnComm);
    rig.sio->input = "\x01\x03";
    rig.TickAt(1000);
    rig.TickEvery50(1050, 1250);
    rig.sio->input = "\x02";
    rig.TickEvery50(1300, 1600);
    QCOMPARE(complete.count(), 0);
    rig.TickAt(1650);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(rig.comm.GetData(), QByteArray("\x01\x03\x02"));
}

void TestCComm::openEndsLater_data()
{
    QTest::addColumn<QStringList>("pending");  // the library's calls that answer SIO_PENDING
    QTest::addColumn<int>("end");              // how the last of them ends
    QTest::addColumn<int>("result");
    QTest::newRow("connect") << QStringList{"open"} << int(SIO_OK) << int(cComm::OpenOk);
    QTest::newRow("line settings") << QStringList{"ioctl"} << int(SIO_OK) << int(cComm::OpenOk);
    QTest::newRow("both") << QStringList{"open", "ioctl"} << int(SIO_OK) << int(cComm::OpenOk);
    QTest::newRow("no connection")
        << QStringList{"open"} << int(SIO_UNREACHABLE) << int(cComm::OpenFailed);
    QTest::newRow("settings unconfirmed")
        << QStringList{"ioctl"} << int(SIO_NOTRFC2217) << int(cComm::OpenFailed);
}

// An open the library cannot end at once is taken on by the polling ticks, and OnOpened tells
// its end; nothing is read before it, and a failure closes the port and stops polling.
void TestCComm::openEndsLater()
{
    QFETCH(QStringList, pending);
    QFETCH(int, end);
    QFETCH(int, result);
    Rig rig;
    rig.sio->pendingCalls = pending;
    rig.sio->input = "late";
    QSignalSpy opened(&rig.comm, &cComm::OnOpened);
    QCOMPARE(rig.comm.StartOpen(3, 9600, 0, 0), int(cComm::OpenPending));
    QVERIFY(rig.comm.Opening());
    QVERIFY(!rig.comm.PortOpen());
    QVERIFY(rig.timer.isActive());
    QCOMPARE(rig.timer.interval(), cComm::OpenPollIntervalMs);
    rig.TickAt(50);
    QCOMPARE(opened.count(), 0);
    QVERIFY(rig.comm.Opening());
    QCOMPARE(rig.comm.DataLen(), 0);

    if (pending.size() == 2) {  // the connect ends, the settings wait next
        rig.sio->pendingEnd = SIO_OK;
        rig.TickAt(100);
        QCOMPARE(opened.count(), 0);
    }
    rig.sio->pendingEnd = end;
    rig.TickAt(150);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened[0][0].toInt(), result);
    QVERIFY(!rig.comm.Opening());
    QCOMPARE(rig.comm.PortOpen(), result == cComm::OpenOk);
    QCOMPARE(rig.comm.LastOpenError(), end);
    QCOMPARE(rig.timer.isActive(), result == cComm::OpenOk);
    QCOMPARE(rig.timer.interval(), cComm::PollIntervalMs);
    QCOMPARE(rig.sio->calls.filter("ioctl").size(),
             pending.contains("ioctl") || end == SIO_OK ? 1 : 0);
    QCOMPARE(rig.sio->calls.filter("flowctrl").size(), result == cComm::OpenOk ? 1 : 0);
    QCOMPARE(rig.sio->open.count(3), size_t(result == cComm::OpenOk));
    QCOMPARE(rig.comm.DataLen(), 0);  // what waited before the open is flushed, not read
}

// CloseComm while it opens ends the open: the port is closed, polling stops as after a failed
// open, and no OnOpened comes.
void TestCComm::openCancelled()
{
    Rig rig;
    rig.sio->pendingCalls = {"open"};
    QSignalSpy opened(&rig.comm, &cComm::OnOpened);
    QCOMPARE(rig.comm.StartOpen(3, 9600, 0, 0), int(cComm::OpenPending));
    QCOMPARE(rig.comm.StartOpen(3, 9600, 0, 0), int(cComm::AlreadyOpen));
    rig.comm.CloseComm();
    QVERIFY(!rig.comm.Opening());
    QVERIFY(!rig.sio->open.count(3));
    QVERIFY(!rig.timer.isActive());
    rig.sio->pendingEnd = SIO_OK;
    rig.TickAt(50);
    QCOMPARE(opened.count(), 0);
    QVERIFY(!rig.comm.PortOpen());
    QCOMPARE(rig.sio->calls.filter("pending").size(), 0);
}

KT84V_TEST_MAIN(QCoreApplication, TestCComm)
#include "tst_ccomm.moc"
