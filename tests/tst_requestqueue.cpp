// The request queue on the fake library in virtual time: one request on the line at a time,
// the next once the line's guard lets it, duplicates that are the one request, and what is
// dropped.

#include "codec/frame.h"
#include "master/requestqueue.h"
#include "serial/ccomm.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualtime.h"

namespace {

constexpr int kNoAnswerMs = 1000;
const QByteArray kReadCh1 = MakeFrame("01 03 00 28 00 01");
const QByteArray kCh1Answer = MakeFrame("01 03 02 00 FD");
const QByteArray kReadId = MakeFrame("01 03 00 21 00 01");

// A port open at 9600 on the fake library, its queue, and what the queue did with the requests
// put on it: when each went out, which were told unanswered, what was dropped.
struct QueueRig {
    QueueRig() : sio(new FakeSio), port(std::unique_ptr<SioLibrary>(sio), &time.clock)
    {
        sio->clock = &time.clock;
        port.InitObject(&polling);
        port.OpenComm(1, 9600, 0, 0);
        // The owner's silence rule, as the window's: a reception of no request is dropped.
        QObject::connect(&port, &cComm::OnComm, [this] { queue.ReceptionEnded(); });
        QObject::connect(&queue, &RequestQueue::Dropped,
                         [this](const QByteArray &bytes) { dropped << bytes; });
    }

    // An owner's request; the frame is what the line's guard judges it by.
    RequestQueue::OwnedRequest Owned(const QString &key, const QByteArray &frame = kReadCh1)
    {
        return {key, frame,
                [this, key] {
                    sent << key;
                    sentAt << time.clock.now;
                    return true;
                },
                kNoAnswerMs, [this, key] { told << key; }};
    }

    // Reads frame, and then the frames of more, in one turn.
    RequestQueue::Transactions Reads(const QString &name, const QByteArray &frame,
                                     QList<QByteArray> more = {})
    {
        return {&port,
                [this, name, frame] {
                    sent << name;
                    sentAt << time.clock.now;
                    return frame;
                },
                [this, more](const TransactionResult &result) mutable {
                    results << result;
                    return more.isEmpty() ? QByteArray() : more.takeFirst();
                },
                {}};
    }

    VirtualTime time;
    FakeSio *sio;  // owned by port
    cComm port;
    Timer polling{time};
    RequestQueue queue{port, time};
    QStringList sent;
    QList<quint32> sentAt;
    QStringList told;
    QList<QByteArray> dropped;
    QList<TransactionResult> results;
};

}  // namespace

class TestRequestQueue : public QObject
{
    Q_OBJECT
private slots:
    void nextOnceTheLineIsFree_data();
    void nextOnceTheLineIsFree();
    void duplicateIsThatOne();
    void ownersBeforeTransactions();
    void transactionTurn();
    void strayDropped();
    void dropWaiting();
    void withdraw();
};

void TestRequestQueue::nextOnceTheLineIsFree_data()
{
    QTest::addColumn<QString>("ending");   // of the first request, 200 ms after its sending
    QTest::addColumn<QByteArray>("next");  // its frame
    QTest::addColumn<int>("nextAfterMs");  // from the first request's sending
    QTest::addColumn<QStringList>("told");

    // The first reads CH1 from station 1.
    const QByteArray otherStation = MakeFrame("02 03 00 21 00 01");
    QTest::newRow("answered") << "answer" << kReadId << 200 << QStringList{};
    QTest::newRow("an answer that does not fit, the next of that station: the guard")
        << "misfit" << kReadId << 200 + kNoAnswerMs << QStringList{};
    QTest::newRow("an answer that does not fit, the next of another station: at once")
        << "misfit" << otherStation << 200 << QStringList{};
    QTest::newRow("nothing comes: told, then the guard")
        << "silence" << kReadId << 2 * kNoAnswerMs << QStringList{"A"};
    QTest::newRow("nothing comes, the very same request: at once")
        << "silence" << kReadCh1 << kNoAnswerMs << QStringList{"A"};
}

void TestRequestQueue::nextOnceTheLineIsFree()
{
    QFETCH(QString, ending);
    QFETCH(QByteArray, next);
    QFETCH(int, nextAfterMs);
    QFETCH(QStringList, told);

    QueueRig rig;
    rig.queue.Put(rig.Owned("A"));
    rig.queue.Put(rig.Owned("B", next));
    QCOMPARE(rig.sent, QStringList{"A"});
    if (ending != "silence") {
        rig.time.Advance(200);
        QVERIFY(rig.queue.ReceptionEnded());
        rig.queue.End(ending == "answer");
    }
    QVERIFY(rig.time.RunUntil([&] { return rig.sent.size() == 2; }, 10 * kNoAnswerMs));
    QCOMPARE(rig.sent, (QStringList{"A", "B"}));
    QCOMPARE(int(rig.sentAt[1] - rig.sentAt[0]), nextAfterMs);
    QCOMPARE(rig.told, told);
}

void TestRequestQueue::duplicateIsThatOne()
{
    QueueRig rig;
    rig.queue.Put(rig.Owned("A"));
    rig.queue.Put(rig.Owned("A"));  // on the line
    rig.queue.Put(rig.Owned("B"));
    rig.queue.Put(rig.Owned("B"));  // waiting
    rig.queue.End(true);
    rig.queue.End(true);
    rig.queue.Put(rig.Owned("A"));  // neither waiting nor on the line any more
    rig.time.Advance(5 * kNoAnswerMs);
    QCOMPARE(rig.sent, (QStringList{"A", "B", "A"}));
}

void TestRequestQueue::ownersBeforeTransactions()
{
    QueueRig rig;
    rig.queue.Put(rig.Owned("A"));
    rig.queue.Put(rig.Reads("sample", kReadCh1));
    rig.queue.Put(rig.Owned("B"));
    rig.queue.End(true);
    QCOMPARE(rig.sent, (QStringList{"A", "B"}));
    rig.queue.End(true);
    QCOMPARE(rig.sent, (QStringList{"A", "B", "sample"}));
    QCOMPARE(rig.sio->written.right(kReadCh1.size()), kReadCh1);
}

void TestRequestQueue::transactionTurn()
{
    // Two reads in one turn, each answered 20 ms after it went out, the second once the line has
    // been quiet for the gap; a request put meanwhile waits for the turn's end. The port object
    // reads the line for the transaction, and tells of no reception of its own.
    QueueRig rig;
    QSignalSpy receptions(&rig.port, &cComm::OnComm);
    rig.sio->onWrite = [&](int, int, const QByteArray &) {
        rig.sio->arriving.insert({rig.time.clock.now + 20, kCh1Answer});
    };
    rig.queue.Put(rig.Reads("sample", kReadCh1, {kReadCh1}));
    QVERIFY(rig.polling.isActive());
    rig.queue.Put(rig.Owned("A"));
    rig.time.Advance(30);
    QCOMPARE(rig.results.size(), 1);
    QCOMPARE(rig.sent, QStringList{"sample"});
    QVERIFY(rig.time.RunUntil([&] { return rig.sent.size() == 2; }, 100));
    QCOMPARE(rig.sio->written, kReadCh1 + kReadCh1);
    QCOMPARE(rig.results.size(), 2);
    for (const TransactionResult &result : rig.results) {
        QCOMPARE(result.outcome, Outcome::Ok);
        QCOMPARE(result.answer, kCh1Answer);
    }
    QCOMPARE(rig.sio->calls.filter("write").size(), 2);
    rig.time.Advance(500);
    QCOMPARE(receptions.count(), 0);
}

void TestRequestQueue::strayDropped()
{
    // Bytes after the answer to A, with no request on the line: dropped once their reception
    // is over; bytes there as B is put are dropped too, and B waits for the gap after them.
    QueueRig rig;
    rig.queue.Put(rig.Owned("A"));
    rig.queue.End(true);
    const QByteArray late = MakeFrame("01 03 02 01 0C");
    rig.sio->input = late;
    QVERIFY(rig.time.RunUntil([&] { return !rig.dropped.isEmpty(); }, 1000));
    QCOMPARE(rig.dropped, QList<QByteArray>{late});
    rig.sio->input = "\x55";
    const quint32 putAt = rig.time.clock.now;
    rig.queue.Put(rig.Owned("B"));
    QCOMPARE(rig.dropped, (QList<QByteArray>{late, "\x55"}));
    QVERIFY(rig.time.RunUntil([&] { return rig.sent.size() == 2; }, 1000));
    QCOMPARE(int(rig.sentAt[1] - putAt), InterFrameGapMs(rig.port.CharTimeMs()));
}

void TestRequestQueue::dropWaiting()
{
    QueueRig rig;
    rig.queue.Put(rig.Owned("A"));
    rig.queue.Put(rig.Owned("B"));
    rig.queue.Put(rig.Reads("sample", kReadCh1));
    rig.queue.DropWaiting();
    QVERIFY(!rig.queue.OwnedOnLine());
    rig.time.Advance(5 * kNoAnswerMs);
    QCOMPARE(rig.sent, QStringList{"A"});
    QCOMPARE(rig.told, QStringList{});
    rig.queue.Put(rig.Owned("A"));
    QCOMPARE(rig.sent, (QStringList{"A", "A"}));
}

void TestRequestQueue::withdraw()
{
    // The module does not answer the sample: withdrawn, it leaves the line to the next at once.
    QueueRig rig;
    rig.queue.Put(rig.Reads("sample", kReadCh1));
    rig.queue.Put(rig.Reads("another sample", kReadCh1));
    rig.queue.Put(rig.Owned("A"));
    QCOMPARE(rig.sent, QStringList{"sample"});
    rig.time.Advance(10);
    rig.queue.Withdraw(&rig.port);
    QCOMPARE(rig.sent, (QStringList{"sample", "A"}));
    QVERIFY(rig.polling.isActive());
    rig.time.Advance(5 * kNoAnswerMs);
    QCOMPARE(rig.sent, (QStringList{"sample", "A"}));
    QCOMPARE(rig.results.size(), 0);
}

KT84V_TEST_MAIN(QCoreApplication, TestRequestQueue)
#include "tst_requestqueue.moc"
