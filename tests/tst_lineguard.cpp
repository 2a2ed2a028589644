// The line's guard on a fake clock: which request waits for a late answer, and for how long;
// and what a port's user leaves due on its line for the next, in the files every user shares.

#include <chrono>

#include "codec/frame.h"
#include "platform/lateanswerfiles.h"
#include "platform/lateanswers.h"
#include "serial/lineguard.h"
#include "tests/support/fakesio.h"
#include "tests/support/testenv.h"

namespace {

QByteArray Frame(const char *text)
{
    return MakeFrame(QString::fromLatin1(text));
}

const QByteArray kModuleTemp = Frame("01 03 00 05 00 01");
const QByteArray kId = Frame("01 03 00 21 00 01");
const QString kDevice = QStringLiteral("/dev/ttyGUARD0");

// This user's file of the device, and one of another user's beside it.
QString OwnFile()
{
    const LateAnswerFiles files = LateAnswerFilesOf(kDevice);
    return files.folder + '/' + files.prefix + files.user;
}
QString OthersFile()
{
    const LateAnswerFiles files = LateAnswerFilesOf(kDevice);
    return files.folder + '/' + files.prefix + "someone-else";
}

}  // namespace

class TestLineGuard : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void whoWaits_data();
    void whoWaits();
    void fixedDeadline();
    void quietGap();
    void repeatAnsweredLate();
    void dueRoundTrip();
    void dueFilesDistrusted_data();
    void dueFilesDistrusted();
    void noLinkFollowed();
};

void TestLineGuard::cleanup()
{
    QFile::remove(OwnFile());
    QFile::remove(OthersFile());
}

void TestLineGuard::whoWaits_data()
{
    QTest::addColumn<QString>("unanswered");  // without CRC
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("waits");

    QTest::newRow("the very same request: a late answer answers it")
        << "01 03 00 05 00 01"
        << "01 03 00 05 00 01" << false;
    QTest::newRow("same station and function, another register") << "01 03 00 05 00 01"
                                                                 << "01 03 00 21 00 01" << true;
    QTest::newRow("same station and function, another count: an exception fits any")
        << "01 03 00 28 00 01"
        << "01 03 00 28 00 02" << true;
    QTest::newRow("station 0, same function: it takes any station's answer")
        << "01 03 00 05 00 01"
        << "00 03 00 21 00 01" << true;
    QTest::newRow("another station: the late frame names the first")
        << "01 03 00 05 00 01"
        << "02 03 00 05 00 01" << false;
    QTest::newRow("same station, another function") << "01 03 00 05 00 01"
                                                    << "01 06 01 F4 00 05" << false;
    QTest::newRow("after station 0, any station of that function: the module answers as itself")
        << "00 03 00 00 00 05"
        << "07 03 00 21 00 01" << true;
    QTest::newRow("after station 0, another function") << "00 03 00 00 00 05"
                                                       << "07 06 01 F4 00 05" << false;
    QTest::newRow("a write, then another write to it") << "01 06 01 F4 00 05"
                                                       << "01 06 01 F5 00 05" << true;
}

void TestLineGuard::whoWaits()
{
    QFETCH(QString, unanswered);
    QFETCH(QString, next);
    QFETCH(bool, waits);
    QCOMPARE(LateAnswerCouldMislead(MakeFrame(unanswered), MakeFrame(next)), waits);

    FakeClock clock;
    LineGuard guard(clock);
    guard.Sent(MakeFrame(unanswered), 100);
    clock.now += 100;
    guard.Ended(MakeFrame(unanswered), false, 100);
    QCOMPARE(guard.LateAnswerMsLeft(MakeFrame(next)), waits ? 100 : 0);
}

void TestLineGuard::fixedDeadline()
{
    // A time-out after the one missed, whatever comes meanwhile; an answered request leaves
    // nothing due.
    FakeClock clock;
    LineGuard guard(clock);
    guard.Ended(kModuleTemp, false, 118);
    clock.now += 50;
    guard.Heard();
    QCOMPARE(guard.LateAnswerMsLeft(kId), 68);
    clock.now += 68;
    QCOMPARE(guard.LateAnswerMsLeft(kId), 0);
    QVERIFY(guard.Due().isEmpty());
    guard.Sent(kModuleTemp, 118);
    guard.Ended(kModuleTemp, true, 118);
    QCOMPARE(guard.LateAnswerMsLeft(kId), 0);
    QVERIFY(guard.Due().isEmpty());
}

void TestLineGuard::quietGap()
{
    FakeClock clock;
    LineGuard guard(clock);
    QCOMPARE(guard.QuietMsLeft(4), 0);  // nothing heard yet
    clock.now = 1000;
    guard.Heard();
    clock.now = 1001;
    QCOMPARE(guard.QuietMsLeft(4), 3);
    clock.now = 1004;
    QCOMPARE(guard.QuietMsLeft(4), 0);
    QCOMPARE(InterFrameGapMs(10 * 1000.0 / 9600), 4);
    QCOMPARE(InterFrameGapMs(10 * 1000.0 / 115200), 2);
    QCOMPARE(InterFrameGapMs(11 * 1000.0 / 300), 129);
}

void TestLineGuard::repeatAnsweredLate()
{
    // A repeat answered by the earlier attempt's late answer has its own answer still due.
    FakeClock clock;
    LineGuard guard(clock);
    guard.Sent(kModuleTemp, 100);
    clock.now = 100;
    guard.Ended(kModuleTemp, false, 100);
    guard.Sent(kModuleTemp, 100);
    clock.now = 130;
    guard.Ended(kModuleTemp, true, 100);
    QCOMPARE(guard.LateAnswerMsLeft(kId), 170);  // sent at 100, timed out at 200, late until 300
    clock.now = 300;
    QCOMPARE(guard.LateAnswerMsLeft(kId), 0);
}

void TestLineGuard::dueRoundTrip()
{
    // Left by one user, known to the next on a clock of its own; this user's file goes once
    // nothing is due; another user's is read as well.
    FakeClock clock;
    LineGuard guard(clock);
    guard.Ended(kModuleTemp, false, 300);
    QVERIFY(SaveDueAnswers(kDevice, guard.Due()));
    QVERIFY(QFile::exists(OwnFile()));
    QVERIFY(WriteFile(OthersFile(), QByteArray::number(qint64(0)) + " 500 " + kId.toHex() + "\n"));

    FakeClock later;
    later.now = 77777;
    LineGuard next(later);
    next.Reset(LoadDueAnswers(kDevice));
    const int left = next.LateAnswerMsLeft(kId);
    QVERIFY2(left > 250 && left <= 300, qPrintable(QString::number(left)));
    QVERIFY(SaveDueAnswers(kDevice, {}));
    QVERIFY(!QFile::exists(OwnFile()));
    QVERIFY(QFile::exists(OthersFile()));  // not this user's to remove
}

void TestLineGuard::dueFilesDistrusted_data()
{
    QTest::addColumn<qint64>("aheadMs");   // of the deadline, on the machine's monotonic clock
    QTest::addColumn<QByteArray>("rest");  // the line after the deadline
    QTest::addColumn<int>("lowest");       // what is due at least, and at most
    QTest::addColumn<int>("highest");

    const QByteArray id = kId.toHex();
    QTest::newRow("due") << qint64(200) << " 300 " + id << 150 << 200;
    QTest::newRow("further ahead than its time-out: cut to one")
        << qint64(90000) << " 300 " + id << 250 << 300;
    QTest::newRow("over") << qint64(-5) << " 300 " + id << 0 << 0;
    QTest::newRow("garbled") << qint64(200) << QByteArray("\xff\xfe garbage") << 0 << 0;
    QTest::newRow("no hex") << qint64(200) << " 300 zz" + id << 0 << 0;
    QTest::newRow("a time-out of none") << qint64(200) << " 0 " + id << 0 << 0;
    QTest::newRow("an absurd time-out") << qint64(200) << " 99999999 " + id << 0 << 0;
    QTest::newRow("a request of one byte") << qint64(200) << QByteArray(" 300 01") << 0 << 0;
    QTest::newRow("one good line among bad ones")
        << qint64(200) << " 300 " + id + "\nnonsense\n1 2 3 4" << 150 << 200;
}

void TestLineGuard::dueFilesDistrusted()
{
    // Another user's file may hold anything: what cannot be read is nothing due, and nothing
    // makes a port's next user wait longer than a time-out.
    QFETCH(qint64, aheadMs);
    QFETCH(QByteArray, rest);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    using namespace std::chrono;
    const qint64 now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    QVERIFY(WriteFile(OthersFile(), QByteArray::number(now + aheadMs) + rest + '\n'));
    const QList<DueAnswer> due = LoadDueAnswers(kDevice);
    QVERIFY(due.size() <= 1);
    const int left = due.isEmpty() ? 0 : due.first().msLeft;
    QVERIFY2(left >= lowest && left <= highest, qPrintable(QString::number(left)));
    if (!due.isEmpty()) QCOMPARE(due.first().request, kId);
}

void TestLineGuard::noLinkFollowed()
{
    // A link in the shared folder where this user's file goes, as another user could put one:
    // what it points to is never written.
    const QString target = TestRoot() + "/victim";
    QVERIFY(WriteFile(target, "keep"));
    QVERIFY(QFile::link(target, OwnFile()));
    FakeClock clock;
    LineGuard guard(clock);
    guard.Ended(kId, false, 300);
    SaveDueAnswers(kDevice, guard.Due());
    QCOMPARE(ReadFile(target), QByteArray("keep"));
}

KT84V_TEST_MAIN(QCoreApplication, TestLineGuard)
#include "tst_lineguard.moc"
