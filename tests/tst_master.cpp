// The master transaction on the fake library and its clock: when it ends, and what it makes of
// what comes.

#include "codec/frame.h"
#include "master/transaction.h"
#include "tests/support/fakesio.h"
#include "tests/support/testenv.h"

namespace {

constexpr int kPort = 1;
constexpr double kCharMs9600 = 10 * 1000.0 / 9600;
constexpr double kCharMs115200 = 10 * 1000.0 / 115200;

QByteArray Frame(const char *text)
{
    return MakeFrame(QString::fromLatin1(text));
}

QByteArray Hex(const char *text)
{
    return GetByteArrForHexString(QString::fromLatin1(text));
}

// Bytes arriving this many ms after the request went out.
struct Arrival {
    int afterMs;
    QByteArray bytes;
};
using Script = QList<Arrival>;

// A port open on the fake library, whose every request gets the next script's bytes.
struct Line {
    FakeSio sio;
    FakeClock clock;
    LineGuard guard{clock};
    QList<Script> scripts;  // one per attempt
    QList<quint32> sentAt;

    Line()
    {
        sio.clock = &clock;
        sio.sio_open(kPort);
        sio.onWrite = [this](int, int, const QByteArray &) {
            sentAt << clock.now;
            if (scripts.isEmpty()) return;
            for (const Arrival &a : scripts.takeFirst())
                sio.arriving.insert({clock.now + quint32(a.afterMs), a.bytes});
        };
    }
};

const QByteArray kReadTemps = Frame("01 03 00 28 00 02");
const QByteArray kTempsAnswer = Frame("01 03 04 00 FD FF 38");

}  // namespace

Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Outcome)

class TestMaster : public QObject
{
    Q_OBJECT
private slots:
    void transaction_data();
    void transaction();
    void retries();
    void lateAnswerIsNoValue();
    void lineThatNeverFallsQuiet();
    void portLost();
    void pollsWithoutBlocking();
};

void TestMaster::transaction_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<double>("charMs");
    QTest::addColumn<QByteArray>("stale");  // waiting before the request
    QTest::addColumn<Script>("script");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("endsAfterMs");
    QTest::addColumn<int>("exceptionCode");

    const QByteArray none;
    const QByteArray write = Frame("01 06 01 F4 FF FB");
    const QByteArray wrongStation = Frame("02 03 04 00 FD FF 38");
    const QByteArray oneRegister = Frame("01 03 02 00 FD");
    const QByteArray exception = Frame("01 83 02");
    QByteArray damaged = kTempsAnswer;
    damaged[8] = char(damaged[8] ^ 0x01);
    // (8 + 9) characters on the wire and the allowance.
    const int timeout9600 = 18 + TurnaroundAllowanceMs;
    const int timeout115200 = 2 + TurnaroundAllowanceMs;

    QTest::newRow("read, in one piece")
        << kReadTemps << kCharMs9600 << none << Script{{20, kTempsAnswer}} << Outcome::Ok
        << kTempsAnswer << 20 << 0;
    QTest::newRow("read, in pieces: ends at its last byte")
        << kReadTemps << kCharMs9600 << none
        << Script{{15, kTempsAnswer.left(4)}, {25, kTempsAnswer.mid(4)}} << Outcome::Ok
        << kTempsAnswer << 25 << 0;
    QTest::newRow("write echo") << write << kCharMs9600 << none << Script{{12, write}}
                                << Outcome::Ok << write << 12 << 0;
    QTest::newRow("echo of another value")
        << write << kCharMs9600 << none << Script{{12, Frame("01 06 01 F4 FF FC")}}
        << Outcome::Malformed << Frame("01 06 01 F4 FF FC") << 12 << 0;
    // A write of several registers is answered by the echo of its head alone.
    const QByteArray writeSeveral = Frame("01 10 01 F4 00 02 04 FF FB 00 0C");
    const QByteArray severalEcho = Frame("01 10 01 F4 00 02");
    QTest::newRow("write of several registers: its echo")
        << writeSeveral << kCharMs9600 << none << Script{{12, severalEcho}} << Outcome::Ok
        << severalEcho << 12 << 0;
    // (13 + 8) characters on the wire and the allowance.
    QTest::newRow("write of several registers, no answer")
        << writeSeveral << kCharMs9600 << none << Script{} << Outcome::NoAnswer << none
        << 22 + TurnaroundAllowanceMs << 0;
    QTest::newRow("that echo to a read: at once")
        << kReadTemps << kCharMs9600 << none << Script{{12, severalEcho}} << Outcome::Malformed
        << severalEcho << 12 << 0;
    QTest::newRow("exception") << kReadTemps << kCharMs9600 << none << Script{{10, exception}}
                               << Outcome::Exception << exception << 10 << 2;
    QTest::newRow("a glitch before the answer")
        << kReadTemps << kCharMs9600 << none << Script{{20, Hex("00") + kTempsAnswer}}
        << Outcome::Ok << kTempsAnswer << 20 << 0;
    QTest::newRow("stale input is dropped")
        << kReadTemps << kCharMs9600 << Frame("01 03 04 01 00 01 00") << Script{{20, kTempsAnswer}}
        << Outcome::Ok << kTempsAnswer << 20 << 0;
    QTest::newRow("any station answers address 0")
        << Frame("00 03 00 28 00 02") << kCharMs9600 << none << Script{{20, wrongStation}}
        << Outcome::Ok << wrongStation << 20 << 0;
    QTest::newRow("wrong station")
        << kReadTemps << kCharMs9600 << none << Script{{20, wrongStation}} << Outcome::WrongStation
        << wrongStation << 20 << 0;
    QTest::newRow("a byte count that does not fit")
        << kReadTemps << kCharMs9600 << none << Script{{20, Frame("01 03 02 00 FD FF 38")}}
        << Outcome::Malformed << Frame("01 03 02 00 FD FF 38") << 20 << 0;
    QTest::newRow("one register for two: at once")
        << kReadTemps << kCharMs9600 << none << Script{{20, oneRegister}} << Outcome::Malformed
        << oneRegister << 20 << 0;
    // Data that happen to hold the CRC of the answer's first three bytes: CH1 at 849.9 (21 33)
    // and an ID of 41265 (A1 31). Only an exception may end an answer at five bytes.
    const QByteArray ch1At8499 = Frame("01 03 04 21 33 FF 38");
    QTest::newRow("CH1 849.9: no early end")
        << kReadTemps << kCharMs9600 << none << Script{{20, ch1At8499}} << Outcome::Ok << ch1At8499
        << 20 << 0;
    QTest::newRow("CH1 849.9 in pieces") << kReadTemps << kCharMs9600 << none
                                         << Script{{15, ch1At8499.left(5)}, {25, ch1At8499.mid(5)}}
                                         << Outcome::Ok << ch1At8499 << 25 << 0;
    const QByteArray id41265 = Frame("01 03 02 A1 31");
    QTest::newRow("ID 41265") << Frame("01 03 00 21 00 01") << kCharMs9600 << none
                              << Script{{20, id41265}} << Outcome::Ok << id41265 << 20 << 0;
    QTest::newRow("no answer at 9600") << kReadTemps << kCharMs9600 << none << Script{}
                                       << Outcome::NoAnswer << none << timeout9600 << 0;
    QTest::newRow("no answer at 115200") << kReadTemps << kCharMs115200 << none << Script{}
                                         << Outcome::NoAnswer << none << timeout115200 << 0;
    QTest::newRow("damaged: at the time-out")
        << kReadTemps << kCharMs9600 << none << Script{{20, damaged}} << Outcome::Damaged << none
        << timeout9600 << 0;
    QTest::newRow("part of an answer: at the time-out")
        << kReadTemps << kCharMs9600 << none << Script{{20, kTempsAnswer.left(6)}}
        << Outcome::Malformed << none << timeout9600 << 0;
    QTest::newRow("a flood ends it")
        << kReadTemps << kCharMs9600 << none << Script{{5, QByteArray(MaxAnswerBytes + 1, '\x55')}}
        << Outcome::Malformed << none << 5 << 0;
}

void TestMaster::transaction()
{
    QFETCH(QByteArray, request);
    QFETCH(double, charMs);
    QFETCH(QByteArray, stale);
    QFETCH(Script, script);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, answer);
    QFETCH(int, endsAfterMs);
    QFETCH(int, exceptionCode);

    Line line;
    line.clock.now = 1000;
    line.sio.input = stale;
    line.scripts = {script};
    MasterLine master(line.sio, kPort, line.clock, charMs, line.guard);
    const TransactionResult result = master.Transact(request);

    QCOMPARE(line.sio.written, request);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.dropped, stale);
    QCOMPARE(result.answer, answer);
    QCOMPARE(int(line.clock.now - line.sentAt.value(0)), endsAfterMs);
    QCOMPARE(int(result.exceptionCode), exceptionCode);
    QCOMPARE(result.attempts, 1);
}

void TestMaster::retries()
{
    // Two attempts that get nothing, then the answer: each waits its whole time-out, and the next
    // goes out once the line has been quiet for a time-out more.
    Line line;
    line.scripts = {Script{}, Script{{5, Hex("01 03")}}, Script{{20, kTempsAnswer}}};
    MasterLine master(line.sio, kPort, line.clock, kCharMs9600, line.guard);
    master.SetTimeoutMs(50);
    master.SetRetries(2);
    TransactionResult result = master.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::Ok);
    QCOMPARE(result.attempts, 3);
    QCOMPARE(line.sentAt, (QList<quint32>{0, 100, 200}));
    QCOMPARE(line.clock.now, quint32(220));

    // Retries end with the last attempt's outcome; an exception is an answer, not retried.
    line.scripts = {Script{}, Script{}, Script{}};
    QCOMPARE(master.Transact(kReadTemps).outcome, Outcome::NoAnswer);
    QCOMPARE(line.sentAt.size(), 6);
    line.scripts = {Script{{10, Frame("01 83 02")}}};
    result = master.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::Exception);
    QCOMPARE(result.attempts, 1);
}

void TestMaster::lateAnswerIsNoValue()
{
    // The module answers the module temperature 5 ms after its time-out; the next request, for
    // the ID, must not take that answer for its own.
    const QByteArray readModuleTemp = Frame("01 03 00 05 00 01");
    const QByteArray moduleTemp = Frame("01 03 02 01 0C");
    const QByteArray readId = Frame("01 03 00 21 00 01");
    const QByteArray id = Frame("01 03 02 5A 3C");
    Line line;
    MasterLine master(line.sio, kPort, line.clock, kCharMs9600, line.guard);
    const int timeout = master.TimeoutMs(readModuleTemp);
    line.scripts = {Script{{timeout + 5, moduleTemp}}, Script{{20, id}}};
    QCOMPARE(master.Transact(readModuleTemp).outcome, Outcome::NoAnswer);
    const TransactionResult next = master.Transact(readId);
    QCOMPARE(next.outcome, Outcome::Ok);
    QCOMPARE(next.answer, id);
    QCOMPARE(next.dropped, moduleTemp);
    // Out once the line had been quiet for a time-out after the late answer.
    QCOMPARE(int(line.sentAt.at(1) - line.sentAt.at(0)), timeout + 5 + timeout);

    // A retry waits the same way, and so does letting the port go.
    master.SetRetries(1);
    line.scripts = {Script{{timeout + 5, moduleTemp}}, Script{{timeout + 5, moduleTemp}}};
    TransactionResult result = master.Transact(readModuleTemp);
    QCOMPARE(result.outcome, Outcome::NoAnswer);
    QCOMPARE(result.attempts, 2);
    QCOMPARE(result.dropped, moduleTemp);
    QCOMPARE(int(line.sentAt.at(3) - line.sentAt.at(2)), timeout + 5 + timeout);
    const quint32 ended = line.clock.now;
    QCOMPARE(master.Settle(), moduleTemp);
    QCOMPARE(int(line.clock.now - ended), 5 + timeout);
    QCOMPARE(master.Settle(), QByteArray());
    QCOMPARE(line.clock.now - ended, quint32(5 + timeout));
}

void TestMaster::lineThatNeverFallsQuiet()
{
    // A byte every 10 ms, for ever: the request waits the longest a guard waits, then goes.
    Line line;
    for (quint32 at = 5; at < 5000; at += 10) line.sio.arriving.insert({at, Hex("55")});
    MasterLine master(line.sio, kPort, line.clock, kCharMs9600, line.guard);
    master.SetTimeoutMs(50);
    line.guard.Hold(50);
    const TransactionResult result = master.Transact(kReadTemps);
    QCOMPARE(result.attempts, 1);
    QCOMPARE(line.sentAt, QList<quint32>{quint32(WaitLimitMs(50))});
    QCOMPARE(result.dropped, QByteArray(50, '\x55'));
}

void TestMaster::portLost()
{
    Line line;
    MasterLine master(line.sio, kPort, line.clock, kCharMs9600, line.guard);
    master.SetRetries(3);
    line.sio.writeResult = SIO_LOST;
    TransactionResult result = master.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::PortLost);
    QCOMPARE(result.attempts, 1);

    // Gone while waiting: no wait for the rest of the time-out.
    line.sio.writeResult.reset();
    line.scripts = {Script{{10, kTempsAnswer.left(3)}}};
    line.sio.lost = true;
    const quint32 start = line.clock.now;
    result = master.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::PortLost);
    QVERIFY(line.clock.now - start <= 10);
}

void TestMaster::pollsWithoutBlocking()
{
    // Driven by an event loop: Poll never waits, and a retry goes out from Poll itself.
    Line line;
    line.scripts = {Script{}, Script{{20, kTempsAnswer}}};
    MasterLine master(line.sio, kPort, line.clock, kCharMs9600, line.guard);
    master.SetTimeoutMs(50);
    master.SetRetries(1);
    master.Start(kReadTemps);
    QVERIFY(!master.Poll());
    QCOMPARE(line.clock.now, quint32(0));
    QCOMPARE(master.MsLeft(), 50);
    line.clock.now = 50;
    QVERIFY(!master.Poll());
    QCOMPARE(master.MsLeft(), 50);  // the guard after the unanswered attempt
    line.clock.now = 99;
    QVERIFY(!master.Poll());
    QCOMPARE(line.sentAt, (QList<quint32>{0}));
    line.clock.now = 100;
    QVERIFY(!master.Poll());
    QCOMPARE(line.sentAt, (QList<quint32>{0, 100}));
    line.clock.now = 119;
    QVERIFY(!master.Poll());
    line.clock.now = 120;
    const auto result = master.Poll();
    QVERIFY(result);
    QCOMPARE(result->outcome, Outcome::Ok);
    QCOMPARE(result->attempts, 2);
}

KT84V_TEST_MAIN(QCoreApplication, TestMaster)
#include "tst_master.moc"
