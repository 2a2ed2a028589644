// The master transaction on the port object over the fake library, in virtual time: when it
// ends, what it takes for its answer and what it drops, and what waits for a late answer.

#include "codec/frame.h"
#include "master/transaction.h"
#include "serial/ccomm.h"
#include "tests/support/fakesio.h"
#include "tests/support/testenv.h"

namespace {

constexpr int kPort = 1;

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
using Pieces = QList<QByteArray>;

// A port open on the fake library at rate, whose every request gets the next script's bytes.
struct Line {
    explicit Line(int rate = 9600)
        : sio(new FakeSio), port(std::unique_ptr<SioLibrary>(sio), &clock)
    {
        sio->clock = &clock;
        clock.now = 1000;
        port.OpenComm(kPort, rate, 0, 0);
        sio->onWrite = [this](int, int, const QByteArray &) {
            sentAt << clock.now;
            if (scripts.isEmpty()) return;
            for (const Arrival &a : scripts.takeFirst())
                sio->arriving.insert({clock.now + quint32(a.afterMs), a.bytes});
        };
    }

    FakeSio *sio;  // owned by port
    FakeClock clock;
    cComm port;
    QList<Script> scripts;  // one per request that goes out
    QList<quint32> sentAt;
};

const QByteArray kReadTemps = Frame("01 03 00 28 00 02");
const QByteArray kTempsAnswer = Frame("01 03 04 00 FD FF 38");
const QByteArray kReadModuleTemp = Frame("01 03 00 05 00 01");
const QByteArray kModuleTemp = Frame("01 03 02 01 0C");
const QByteArray kReadId = Frame("01 03 00 21 00 01");
const QByteArray kId = Frame("01 03 02 5A 3C");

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
    void hearEveryAnswer_data();
    void hearEveryAnswer();
    void lateAnswerIsNeverTaken_data();
    void lateAnswerIsNeverTaken();
    void repeatAnsweredByTheLateAnswer();
    void scanPastALateStation();
    void lineThatNeverFallsQuiet();
    void stopEndsTheWait();
    void portLost();
    void pollsWithoutBlocking();
};

void TestMaster::transaction_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QByteArray>("stale");  // waiting before the request
    QTest::addColumn<Script>("script");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("endsAfterMs");
    QTest::addColumn<Pieces>("dropped");

    const QByteArray none;
    const QByteArray write = Frame("01 06 01 F4 FF FB");
    const QByteArray otherStation = Frame("02 03 04 00 FD FF 38");
    const QByteArray oneRegister = Frame("01 03 02 00 FD");
    const QByteArray exception = Frame("01 83 02");
    QByteArray damaged = kTempsAnswer;
    damaged[8] = char(damaged[8] ^ 0x01);
    // (8 + 9) characters on the wire and the allowance.
    const int timeout9600 = 18 + TurnaroundAllowanceMs;
    const int timeout115200 = 2 + TurnaroundAllowanceMs;

    QTest::newRow("read, in one piece") << kReadTemps << 9600 << none << Script{{20, kTempsAnswer}}
                                        << Outcome::Ok << kTempsAnswer << 20 << Pieces{};
    QTest::newRow("read, in pieces: ends at its last byte")
        << kReadTemps << 9600 << none
        << Script{{15, kTempsAnswer.left(4)}, {25, kTempsAnswer.mid(4)}} << Outcome::Ok
        << kTempsAnswer << 25 << Pieces{};
    QTest::newRow("write echo") << write << 9600 << none << Script{{12, write}} << Outcome::Ok
                                << write << 12 << Pieces{};
    // A write of several registers is answered by the echo of its head alone.
    const QByteArray writeSeveral = Frame("01 10 01 F4 00 02 04 FF FB 00 0C");
    const QByteArray severalEcho = Frame("01 10 01 F4 00 02");
    QTest::newRow("write of several registers: its echo")
        << writeSeveral << 9600 << none << Script{{12, severalEcho}} << Outcome::Ok << severalEcho
        << 12 << Pieces{};
    // (13 + 8) characters on the wire and the allowance.
    QTest::newRow("write of several registers, no answer")
        << writeSeveral << 9600 << none << Script{} << Outcome::NoAnswer << none
        << 22 + TurnaroundAllowanceMs << Pieces{};
    QTest::newRow("exception") << kReadTemps << 9600 << none << Script{{10, exception}}
                               << Outcome::Exception << exception << 10 << Pieces{};
    QTest::newRow("bytes there as the request goes out are no answer to it")
        << kReadTemps << 9600 << none
        << Script{{0, Frame("01 03 04 01 00 01 00")}, {20, kTempsAnswer}} << Outcome::Ok
        << kTempsAnswer << 20 << Pieces{Frame("01 03 04 01 00 01 00")};
    QTest::newRow("stale input is dropped")
        << kReadTemps << 9600 << Frame("01 03 04 01 00 01 00") << Script{{20, kTempsAnswer}}
        << Outcome::Ok << kTempsAnswer << 20 << Pieces{Frame("01 03 04 01 00 01 00")};
    QTest::newRow("any station answers address 0")
        << Frame("00 03 00 28 00 02") << 9600 << none << Script{{20, otherStation}} << Outcome::Ok
        << otherStation << 20 << Pieces{};

    // What does not fit is dropped, and the request waits on for its own answer.
    QTest::newRow("another station's answer, then the own")
        << kReadTemps << 9600 << none << Script{{20, otherStation}, {40, kTempsAnswer}}
        << Outcome::Ok << kTempsAnswer << 40 << Pieces{otherStation};
    QTest::newRow("another function's answer, then the own")
        << kReadTemps << 9600 << none
        << Script{{12, Frame("01 06 00 03 00 06")}, {40, kTempsAnswer}} << Outcome::Ok
        << kTempsAnswer << 40 << Pieces{Frame("01 06 00 03 00 06")};
    QTest::newRow("a late answer of another length, then the own")
        << kReadTemps << 9600 << none << Script{{5, oneRegister}, {30, kTempsAnswer}} << Outcome::Ok
        << kTempsAnswer << 30 << Pieces{oneRegister};
    QTest::newRow("the request's own echo (an adapter that hears itself), then the answer")
        << kReadTemps << 9600 << none << Script{{1, kReadTemps}, {20, kTempsAnswer}} << Outcome::Ok
        << kTempsAnswer << 20 << Pieces{kReadTemps};
    QTest::newRow("junk, then the answer")
        << kReadTemps << 9600 << none << Script{{20, Hex("00 FF 01") + kTempsAnswer}} << Outcome::Ok
        << kTempsAnswer << 20 << Pieces{Hex("00 FF 01")};
    QTest::newRow("junk in pieces around the answer's first byte")
        << kReadTemps << 9600 << none
        << Script{{15, Hex("01 03 FF 01")}, {20, kTempsAnswer.left(5)}, {30, kTempsAnswer.mid(5)}}
        << Outcome::Ok << kTempsAnswer << 30 << Pieces{Hex("01 03 FF 01")};

    // Only what does not fit: a bad answer, at the time-out.
    QTest::newRow("another station's answer alone")
        << kReadTemps << 9600 << none << Script{{20, otherStation}} << Outcome::WrongStation
        << otherStation << timeout9600 << Pieces{otherStation};
    QTest::newRow("echo of another value")
        << write << 9600 << none << Script{{12, Frame("01 06 01 F4 FF FC")}} << Outcome::Malformed
        << Frame("01 06 01 F4 FF FC") << 17 + TurnaroundAllowanceMs
        << Pieces{Frame("01 06 01 F4 FF FC")};
    QTest::newRow("a write's echo to a read")
        << kReadTemps << 9600 << none << Script{{12, severalEcho}} << Outcome::Malformed
        << severalEcho << timeout9600 << Pieces{severalEcho};
    QTest::newRow("a byte count that does not fit")
        << kReadTemps << 9600 << none << Script{{20, Frame("01 03 02 00 FD FF 38")}}
        << Outcome::Malformed << Frame("01 03 02 00 FD FF 38") << timeout9600
        << Pieces{Frame("01 03 02 00 FD FF 38")};

    // Data that happen to hold the CRC of the answer's first three bytes: CH1 at 849.9 (21 33)
    // and an ID of 41265 (A1 31). Only an exception may end an answer at five bytes.
    const QByteArray ch1At8499 = Frame("01 03 04 21 33 FF 38");
    QTest::newRow("CH1 849.9: no early end")
        << kReadTemps << 9600 << none << Script{{20, ch1At8499}} << Outcome::Ok << ch1At8499 << 20
        << Pieces{};
    QTest::newRow("CH1 849.9 in pieces")
        << kReadTemps << 9600 << none << Script{{15, ch1At8499.left(5)}, {25, ch1At8499.mid(5)}}
        << Outcome::Ok << ch1At8499 << 25 << Pieces{};
    const QByteArray id41265 = Frame("01 03 02 A1 31");
    QTest::newRow("ID 41265") << kReadId << 9600 << none << Script{{20, id41265}} << Outcome::Ok
                              << id41265 << 20 << Pieces{};

    QTest::newRow("no answer at 9600") << kReadTemps << 9600 << none << Script{}
                                       << Outcome::NoAnswer << none << timeout9600 << Pieces{};
    QTest::newRow("no answer at 115200") << kReadTemps << 115200 << none << Script{}
                                         << Outcome::NoAnswer << none << timeout115200 << Pieces{};
    QTest::newRow("damaged: at the time-out")
        << kReadTemps << 9600 << none << Script{{20, damaged}} << Outcome::Damaged << none
        << timeout9600 << Pieces{damaged};
    QTest::newRow("damaged exception")
        << kReadTemps << 9600 << none << Script{{20, Hex("01 83 02 00 00")}} << Outcome::Damaged
        << none << timeout9600 << Pieces{Hex("01 83 02 00 00")};
    QTest::newRow("part of an answer: at the time-out")
        << kReadTemps << 9600 << none << Script{{20, kTempsAnswer.left(6)}} << Outcome::Malformed
        << none << timeout9600 << Pieces{kTempsAnswer.left(6)};
    QTest::newRow("a flood ends it")
        << kReadTemps << 9600 << none << Script{{5, QByteArray(MaxAnswerBytes + 1, '\x55')}}
        << Outcome::Malformed << none << 5 << Pieces{QByteArray(MaxAnswerBytes, '\x55')};
}

void TestMaster::transaction()
{
    QFETCH(QByteArray, request);
    QFETCH(int, rate);
    QFETCH(QByteArray, stale);
    QFETCH(Script, script);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, answer);
    QFETCH(int, endsAfterMs);
    QFETCH(Pieces, dropped);

    Line line(rate);
    line.sio->input = stale;
    line.scripts = {script};
    MasterLine master(line.port);
    const TransactionResult result = master.Transact(request);

    QCOMPARE(line.sio->written, request);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.answer, answer);
    QCOMPARE(result.dropped, dropped);
    QCOMPARE(int(line.clock.now - line.sentAt.value(0)), endsAfterMs);
    QCOMPARE(int(result.exceptionCode), outcome == Outcome::Exception ? 2 : 0);
    QCOMPARE(result.attempts, 1);
}

void TestMaster::retries()
{
    // Two attempts that get nothing fitting, then the answer: a repeat of the very same request
    // waits for no late answer, which would answer it rightly; each goes once its time-out is over.
    Line line;
    line.scripts = {Script{}, Script{{5, Hex("01 03")}}, Script{{20, kTempsAnswer}}};
    MasterLine master(line.port);
    master.SetTimeoutMs(50);
    master.SetRetries(2);
    TransactionResult result = master.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::Ok);
    QCOMPARE(result.attempts, 3);
    QCOMPARE(line.sentAt, (QList<quint32>{1000, 1050, 1100}));
    QCOMPARE(line.clock.now, quint32(1120));

    // Retries end with the last attempt's outcome; an exception is an answer, not retried.
    line.scripts = {Script{}, Script{}, Script{}};
    QCOMPARE(master.Transact(kReadTemps).outcome, Outcome::NoAnswer);
    QCOMPARE(line.sentAt.size(), 6);
    line.scripts = {Script{{10, Frame("01 83 02")}}};
    result = master.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::Exception);
    QCOMPARE(result.attempts, 1);
}

void TestMaster::hearEveryAnswer_data()
{
    QTest::addColumn<bool>("hear");
    QTest::addColumn<Script>("script");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("endsAfterMs");

    // Station 0's answers, each module's own; the time-out is 100 ms.
    const QByteArray first = Frame("05 03 02 5A 3C");
    const QByteArray second = Frame("06 03 02 12 34");
    const QByteArray misfit = Frame("06 06 00 21 00 01");
    QByteArray damaged = second;
    damaged[4] = char(damaged[4] ^ 0x01);

    QTest::newRow("alone: kept after a whole time-out more")
        << true << Script{{10, first}} << Outcome::Ok << first << 110;
    QTest::newRow("a second answer")
        << true << Script{{10, first}, {40, second}} << Outcome::SecondAnswer << second << 40;
    QTest::newRow("a second answer late in the time-out")
        << true << Script{{10, first}, {105, second}} << Outcome::SecondAnswer << second << 105;
    QTest::newRow("a frame that does not fit")
        << true << Script{{10, first}, {40, misfit}} << Outcome::SecondAnswer << misfit << 110;
    QTest::newRow("damaged bytes after it")
        << true << Script{{10, first}, {40, damaged}} << Outcome::Damaged << QByteArray() << 110;
    QTest::newRow("a piece of a frame after it")
        << true << Script{{10, first}, {40, second.left(3)}} << Outcome::Damaged << QByteArray()
        << 110;
    QTest::newRow("only a damaged one")
        << true << Script{{10, damaged}} << Outcome::Damaged << QByteArray() << 100;
    QTest::newRow("silence") << true << Script{} << Outcome::NoAnswer << QByteArray() << 100;
    QTest::newRow("not heard out: the first answer ends it")
        << false << Script{{10, first}, {40, second}} << Outcome::Ok << first << 10;
}

void TestMaster::hearEveryAnswer()
{
    QFETCH(bool, hear);
    QFETCH(Script, script);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, answer);
    QFETCH(int, endsAfterMs);

    Line line;
    line.scripts = {script};
    MasterLine master(line.port);
    master.SetTimeoutMs(100);
    master.SetHearStationZero(hear);
    const QByteArray request = Frame("00 03 00 21 00 01");
    const TransactionResult result = master.Transact(request);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.answer, answer);
    QCOMPARE(int(line.clock.now - line.sentAt.value(0)), endsAfterMs);

    // Asking again would get the same answers: a second answer is not retried.
    line.scripts = {script, script};
    master.SetRetries(1);
    const bool final = outcome == Outcome::Ok || outcome == Outcome::SecondAnswer;
    QCOMPARE(master.Transact(request).attempts, final ? 1 : 2);
}

void TestMaster::lateAnswerIsNeverTaken_data()
{
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<QByteArray>("nextAnswer");
    QTest::addColumn<bool>("guarded");

    // The module temperature is answered 5 ms after its time-out.
    QTest::newRow("same station and function: guarded") << kReadId << kId << true;
    QTest::newRow("station 0, same function: guarded")
        << Frame("00 03 00 21 00 01") << Frame("01 03 02 5A 3C") << true;
    QTest::newRow("another station: at once")
        << Frame("02 03 00 05 00 01") << Frame("02 03 02 01 0C") << false;
    QTest::newRow("another function: at once")
        << Frame("01 06 01 F4 00 05") << Frame("01 06 01 F4 00 05") << false;
}

void TestMaster::lateAnswerIsNeverTaken()
{
    // A late answer of the same length as the next request's answer, whose station and function
    // it fits: taken, it would show a wrong value. Where it could fit, the next request goes only
    // once its time is over, a time-out after the one it missed, whatever comes meanwhile; where
    // it cannot, the next goes at once and the late frame is dropped as not fitting.
    QFETCH(QByteArray, next);
    QFETCH(QByteArray, nextAnswer);
    QFETCH(bool, guarded);

    Line line;
    MasterLine master(line.port);
    const int timeout = master.TimeoutMs(kReadModuleTemp);
    line.scripts = {Script{{timeout + 5, kModuleTemp}}, Script{{20, nextAnswer}}};
    QCOMPARE(master.Transact(kReadModuleTemp).outcome, Outcome::NoAnswer);
    const TransactionResult result = master.Transact(next);
    QCOMPARE(result.outcome, Outcome::Ok);
    QCOMPARE(result.answer, nextAnswer);
    QCOMPARE(result.dropped, Pieces{kModuleTemp});
    QCOMPARE(int(line.sentAt.at(1) - line.sentAt.at(0)), guarded ? 2 * timeout : timeout);
}

void TestMaster::repeatAnsweredByTheLateAnswer()
{
    // A retry is answered by the late answer to the attempt before it; its own answer is then
    // still due, and the next request of that station and function waits for it.
    Line line;
    MasterLine master(line.port);
    master.SetRetries(1);
    const int timeout = master.TimeoutMs(kReadModuleTemp);
    line.scripts = {Script{{timeout + 30, kModuleTemp}}, Script{{timeout + 20, kModuleTemp}},
                    Script{{20, kId}}};
    TransactionResult result = master.Transact(kReadModuleTemp);
    QCOMPARE(result.outcome, Outcome::Ok);
    QCOMPARE(result.attempts, 2);
    QCOMPARE(int(line.clock.now - line.sentAt.at(1)), 30);
    master.SetRetries(0);
    result = master.Transact(kReadId);
    QCOMPARE(result.outcome, Outcome::Ok);
    QCOMPARE(result.answer, kId);
    QCOMPARE(result.dropped, Pieces{kModuleTemp});
}

void TestMaster::scanPastALateStation()
{
    // Station 1 answers 150 ms late, while station 2 is asked: its frame is dropped, and station
    // 2, asked at once, is found.
    Line line;
    MasterLine master(line.port);
    const QByteArray askOne = Frame("01 03 00 21 00 01");
    const QByteArray askTwo = Frame("02 03 00 21 00 01");
    const QByteArray two = Frame("02 03 02 10 02");
    const int timeout = master.TimeoutMs(askOne);
    line.scripts = {Script{{150, kId}}, Script{{timeout - 5, two}}};
    QCOMPARE(master.Transact(askOne).outcome, Outcome::NoAnswer);
    const TransactionResult result = master.Transact(askTwo);
    QCOMPARE(result.outcome, Outcome::Ok);
    QCOMPARE(result.answer, two);
    QCOMPARE(result.dropped, Pieces{kId});
    QCOMPARE(int(line.sentAt.at(1) - line.sentAt.at(0)), timeout);
}

void TestMaster::lineThatNeverFallsQuiet()
{
    // A byte every ms, for ever (another master, a noisy bus): the request goes out although the
    // line never falls quiet, and ends within its own time-out, as a bad answer.
    Line line;
    for (quint32 at = 995; at < 6000; ++at) line.sio->arriving.insert({at, Hex("55")});
    MasterLine master(line.port);
    const quint32 start = line.clock.now;
    const int timeout = master.TimeoutMs(kReadTemps);
    const TransactionResult result = master.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::Malformed);
    QCOMPARE(line.sentAt.size(), 1);
    QCOMPARE(int(line.sentAt.at(0) - start), timeout / 2);
    QCOMPARE(int(line.clock.now - start), timeout);

    // A line that floods before the request: no answer could be told apart there; a bad answer
    // at once, and nothing sent.
    Line flooded;
    for (quint32 at = 995; at < 1100; ++at) flooded.sio->arriving.insert({at, QByteArray(64, 'U')});
    MasterLine floodedMaster(flooded.port);
    const TransactionResult flood = floodedMaster.Transact(kReadTemps);
    QCOMPARE(flood.outcome, Outcome::Malformed);
    QCOMPARE(flood.attempts, 0);
    QVERIFY(flooded.sentAt.isEmpty());
    QVERIFY(int(flooded.clock.now - start) <= 10);
}

void TestMaster::stopEndsTheWait()
{
    // Stopped while waiting for the quiet of a line that keeps talking, and for the answer.
    for (const bool beforeSending : {true, false}) {
        Line line;
        if (beforeSending) {
            for (quint32 at = 995; at < 9000; ++at) line.sio->arriving.insert({at, Hex("55")});
        }
        MasterLine master(line.port);
        master.SetTimeoutMs(5000);
        const quint32 stopAt = 1030;
        master.SetStopRequested([&] { return line.clock.now >= stopAt; });
        const TransactionResult result = master.Transact(kReadTemps);
        QCOMPARE(result.outcome, Outcome::Stopped);
        QCOMPARE(result.attempts, beforeSending ? 0 : 1);
        QVERIFY2(line.clock.now - stopAt <= 100, qPrintable(QString::number(line.clock.now)));
    }
}

void TestMaster::portLost()
{
    Line line;
    MasterLine master(line.port);
    master.SetRetries(3);
    line.sio->writeResult = SIO_LOST;
    TransactionResult result = master.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::PortLost);
    QCOMPARE(result.attempts, 1);
    QVERIFY(!line.port.PortOpen());

    // Gone while waiting: no wait for the rest of the time-out.
    Line gone;
    MasterLine goneMaster(gone.port);
    gone.scripts = {Script{{10, kTempsAnswer.left(3)}}};
    gone.sio->lost = true;
    const quint32 start = gone.clock.now;
    result = goneMaster.Transact(kReadTemps);
    QCOMPARE(result.outcome, Outcome::PortLost);
    QVERIFY(gone.clock.now - start <= 10);
}

void TestMaster::pollsWithoutBlocking()
{
    // Driven by an event loop: Poll never waits, and a retry goes out from Poll itself.
    Line line;
    line.scripts = {Script{}, Script{{20, kTempsAnswer}}};
    MasterLine master(line.port);
    master.SetTimeoutMs(50);
    master.SetRetries(1);
    master.Start(kReadTemps);
    QVERIFY(!master.Poll());
    QCOMPARE(line.sentAt, (QList<quint32>{1000}));
    QCOMPARE(master.MsLeft(), 50);
    line.clock.now = 1049;
    QVERIFY(!master.Poll());
    QCOMPARE(line.sentAt, (QList<quint32>{1000}));
    line.clock.now = 1050;
    QVERIFY(!master.Poll());
    QCOMPARE(line.sentAt, (QList<quint32>{1000, 1050}));
    line.clock.now = 1069;
    QVERIFY(!master.Poll());
    line.clock.now = 1070;
    const auto result = master.Poll();
    QVERIFY(result);
    QCOMPARE(result->outcome, Outcome::Ok);
    QCOMPARE(result->attempts, 2);
}

KT84V_TEST_MAIN(QCoreApplication, TestMaster)
#include "tst_master.moc"
