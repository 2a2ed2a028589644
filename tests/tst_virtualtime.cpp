// The tests' virtual time: timers fire in the order they fall due, at their due time, and a
// timer that the clock has passed by other means (a fake library's waiting) still fires; the
// date moves on with the clock.

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "platform/timers.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualtime.h"

class TestVirtualTime : public QObject
{
    Q_OBJECT
private slots:
    void advance_data();
    void advance();
    void runUntil();
};

void TestVirtualTime::advance_data()
{
    QTest::addColumn<QStringList>("timers");  // "name interval once" or "name interval every"
    QTest::addColumn<int>("jumpMs");          // the clock moved on by other means, first
    QTest::addColumn<int>("advanceMs");
    QTest::addColumn<QStringList>("fired");  // "name@ms"

    QTest::newRow("earlier first")
        << QStringList{"a 30 once", "b 10 once"} << 0 << 50 << QStringList{"b@10", "a@30"};
    QTest::newRow("repeating") << QStringList{"a 20 every"} << 0 << 70
                               << QStringList{"a@20", "a@40", "a@60"};
    QTest::newRow("equal times in starting order")
        << QStringList{"b 10 once", "a 10 once"} << 0 << 10 << QStringList{"b@10", "a@10"};
    QTest::newRow("not yet due") << QStringList{"a 30 once"} << 0 << 29 << QStringList{};
    QTest::newRow("passed by the clock: fires at once")
        << QStringList{"a 10 once", "b 40 every"} << 25 << 60
        << QStringList{"a@25", "b@40", "b@80"};
}

void TestVirtualTime::advance()
{
    QFETCH(QStringList, timers);
    QFETCH(int, jumpMs);
    QFETCH(int, advanceMs);
    QFETCH(QStringList, fired);

    VirtualTime time;
    time.clock.now = 0xFFFFFFF0u;  // the tick counter wraps meanwhile
    const quint32 start = time.clock.now;
    const qint64 startDate = time.MSecsSinceEpoch();
    QStringList got;
    std::vector<std::unique_ptr<Timer>> made;
    for (const QString &spec : timers) {
        const QStringList parts = spec.split(' ');
        auto timer = std::make_unique<Timer>(time);
        timer->setSingleShot(parts[2] == "once");
        QObject::connect(timer.get(), &Timer::timeout, [&got, &time, start, name = parts[0]] {
            got << QStringLiteral("%1@%2").arg(name).arg(time.clock.now - start);
        });
        timer->start(parts[1].toInt());
        made.push_back(std::move(timer));
    }
    time.clock.now += quint32(jumpMs);
    time.Advance(advanceMs);
    QCOMPARE(got, fired);
    QCOMPARE(time.clock.now - start, quint32(jumpMs + advanceMs));
    QCOMPARE(time.MSecsSinceEpoch() - startDate, qint64(jumpMs + advanceMs));
}

void TestVirtualTime::runUntil()
{
    VirtualTime time;
    Timer every10(time);
    int ticks = 0;
    QObject::connect(&every10, &Timer::timeout, [&ticks] { ++ticks; });
    every10.start(10);
    QVERIFY(time.RunUntil([&] { return ticks == 3; }, 100));
    QCOMPARE(time.clock.now, 30u);  // stops at the timer after which it holds
    QVERIFY(!time.RunUntil([&] { return ticks == 100; }, 45));
    QCOMPARE(time.clock.now, 75u);  // the whole time given
    QCOMPARE(ticks, 7);
}

KT84V_TEST_MAIN(QCoreApplication, TestVirtualTime)
#include "tst_virtualtime.moc"
