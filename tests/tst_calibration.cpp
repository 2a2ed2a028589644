// The calibration's figures, its offset and its verdict: plain values, no module.

#include <cmath>

#include "device/calibration.h"
#include "device/registermap.h"
#include "tests/support/testenv.h"

Q_DECLARE_METATYPE(ReferenceCheck)

class TestCalibration : public QObject
{
    Q_OBJECT
private slots:
    void statistics_data();
    void statistics();
    void stability_data();
    void stability();
    void proposedOffset_data();
    void proposedOffset();
    void offsetRegisterRange_data();
    void offsetRegisterRange();
    void tolerance_data();
    void tolerance();
    void reference_data();
    void reference();
    void recordText_data();
    void recordText();
};

void TestCalibration::statistics_data()
{
    QTest::addColumn<QList<qint16>>("tenths");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");

    QTest::newRow("four readings")
        << QList<qint16>{250, 252, 251, 253} << 4 << 251.5 << std::sqrt(5.0 / 3) << 250 << 253;
    QTest::newRow("below zero") << QList<qint16>{-201, -199, -200} << 3 << -200.0 << 1.0 << -201
                                << -199;
    QTest::newRow("one reading: no deviation")
        << QList<qint16>{253} << 1 << 253.0 << 0.0 << 253 << 253;
}

void TestCalibration::statistics()
{
    QFETCH(QList<qint16>, tenths);
    QFETCH(int, count);
    QFETCH(double, mean);
    QFETCH(double, deviation);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    const ReadingStatistics s = Statistics(tenths);
    QCOMPARE(s.count, count);
    QCOMPARE(s.mean, mean);
    QCOMPARE(s.deviation, deviation);
    QCOMPARE(s.lowest, lowest);
    QCOMPARE(s.highest, highest);
}

void TestCalibration::stability_data()
{
    QTest::addColumn<QList<qint16>>("tenths");
    QTest::addColumn<bool>("stable");

    QTest::newRow("all alike") << QList<qint16>{253, 253} << true;
    QTest::newRow("deviation 0.141") << QList<qint16>{0, 0, 1, 3} << true;
    QTest::newRow("deviation 0.150, the limit") << QList<qint16>{0, 0, 0, 3} << true;
    QTest::newRow("deviation 0.173") << QList<qint16>{0, 0, 3, 3} << false;
    QTest::newRow("one reading cannot be judged") << QList<qint16>{253} << false;
}

void TestCalibration::stability()
{
    QFETCH(QList<qint16>, tenths);
    QFETCH(bool, stable);
    QCOMPARE(IsStable(Statistics(tenths)), stable);
}

void TestCalibration::proposedOffset_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("reference");  // hundredths
    QTest::addColumn<QList<qint16>>("tenths");
    QTest::addColumn<int>("proposed");

    QTest::newRow("-0.65 gives -0.7") << 0 << 2530 << QList<qint16>{259, 260} << -7;
    QTest::newRow("0.65 gives 0.7") << 0 << 2595 << QList<qint16>{253} << 7;
    QTest::newRow("0.05 gives 0.1") << 0 << 2535 << QList<qint16>{253} << 1;
    QTest::newRow("-0.05 gives -0.1") << 0 << 2525 << QList<qint16>{253} << -1;
    QTest::newRow("-0.04 gives 0") << 0 << 2526 << QList<qint16>{253} << 0;
    QTest::newRow("0.6467 gives 0.6") << 0 << 2598 << QList<qint16>{253, 253, 254} << 6;
    QTest::newRow("on the reference: unchanged") << 3 << 2530 << QList<qint16>{253} << 3;
    QTest::newRow("the current offset kept") << -5 << 2530 << QList<qint16>{260} << -12;
    QTest::newRow("the current offset undone") << 7 << 2530 << QList<qint16>{260} << 0;
}

void TestCalibration::proposedOffset()
{
    QFETCH(int, current);
    QFETCH(int, reference);
    QFETCH(QList<qint16>, tenths);
    QFETCH(int, proposed);
    const OffsetProposal p = ProposeOffset(current, reference, Statistics(tenths));
    QCOMPARE(p.tenths, proposed);
    QVERIFY(p.fits);
}

void TestCalibration::offsetRegisterRange_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("reference");  // hundredths, against readings of 0.0
    QTest::addColumn<int>("proposed");
    QTest::addColumn<bool>("fits");

    QTest::newRow("-12.8, the lowest") << 0 << -1280 << MinOffsetTenths << true;
    QTest::newRow("-12.9") << 0 << -1290 << -129 << false;
    QTest::newRow("12.7, the highest") << 0 << 1270 << MaxOffsetTenths << true;
    QTest::newRow("12.8") << 0 << 1280 << 128 << false;
    QTest::newRow("past the highest by the current offset") << 120 << 80 << 128 << false;
    QTest::newRow("back within it by the current offset") << 127 << -10 << 126 << true;
}

void TestCalibration::offsetRegisterRange()
{
    QFETCH(int, current);
    QFETCH(int, reference);
    QFETCH(int, proposed);
    QFETCH(bool, fits);
    const OffsetProposal p = ProposeOffset(current, reference, Statistics({0, 0}));
    QCOMPARE(p.tenths, proposed);
    QCOMPARE(p.fits, fits);
}

void TestCalibration::tolerance_data()
{
    QTest::addColumn<int>("reference");  // hundredths
    QTest::addColumn<QList<qint16>>("tenths");
    QTest::addColumn<int>("tolerance");  // hundredths
    QTest::addColumn<double>("error");
    QTest::addColumn<bool>("within");

    QTest::newRow("on the reference") << 2530 << QList<qint16>{253} << 20 << 0.0 << true;
    QTest::newRow("-0.2 at 0.2: the edge passes")
        << 2530 << QList<qint16>{255} << 20 << -0.2 << true;
    QTest::newRow("0.2 at 0.2, 2.5 against 2.3") << 250 << QList<qint16>{23} << 20 << 0.2 << true;
    QTest::newRow("-0.3 at 0.2") << 2530 << QList<qint16>{256} << 20 << -0.3 << false;
    QTest::newRow("-0.25 at 0.2") << 2530 << QList<qint16>{255, 256} << 20 << -0.25 << false;
    QTest::newRow("-0.25 at 0.25") << 2530 << QList<qint16>{255, 256} << 25 << -0.25 << true;
    QTest::newRow("0.1 at 0.1 below zero") << -2000 << QList<qint16>{-201} << 10 << 0.1 << true;
}

void TestCalibration::tolerance()
{
    QFETCH(int, reference);
    QFETCH(QList<qint16>, tenths);
    QFETCH(int, tolerance);
    QFETCH(double, error);
    QFETCH(bool, within);
    const ReadingStatistics s = Statistics(tenths);
    QCOMPARE(RemainingError(reference, s), error);
    QCOMPARE(WithinTolerance(reference, s, tolerance), within);
}

void TestCalibration::reference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ReferenceCheck>("check");
    QTest::addColumn<int>("hundredths");

    QTest::newRow("25.3") << "25.3" << ReferenceCheck::Ok << 2530;
    QTest::newRow("hundredths, a comma") << " 0,01 " << ReferenceCheck::Ok << 1;
    QTest::newRow("-200, the lowest") << "-200" << ReferenceCheck::Ok << -20000;
    QTest::newRow("850, the highest") << "850" << ReferenceCheck::Ok << 85000;
    QTest::newRow("-200.1") << "-200.1" << ReferenceCheck::OutOfRange << 0;
    QTest::newRow("850.1") << "850.1" << ReferenceCheck::OutOfRange << 0;
    QTest::newRow("a word") << "ice" << ReferenceCheck::NotANumber << 0;
    QTest::newRow("empty") << "" << ReferenceCheck::NotANumber << 0;
}

void TestCalibration::reference()
{
    QFETCH(QString, text);
    QFETCH(ReferenceCheck, check);
    QFETCH(int, hundredths);
    int read = 0;
    QCOMPARE(CheckReference(text, read), check);
    QCOMPARE(read, hundredths);
}

void TestCalibration::recordText_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("reference");  // hundredths
    QTest::addColumn<QList<qint16>>("before");
    QTest::addColumn<int>("offsetBefore");  // tenths
    QTest::addColumn<QList<qint16>>("after");
    QTest::addColumn<QString>("text");

    QTest::newRow("within tolerance")
        << 1 << 2530 << QList<qint16>{260, 261, 259, 260} << 0 << QList<qint16>{253, 252, 254, 253}
        << "ch1 reference=25.30 samples=4 mean=26.00 sd=0.08 min=25.9 max=26.1 offset=0.0 "
           "offset-after=-0.7 mean-after=25.30 sd-after=0.08 min-after=25.2 max-after=25.4 "
           "error-after=0.00 tolerance=0.20 verdict=pass";
    QTest::newRow("outside it, below zero")
        << 2 << -2000 << QList<qint16>{-205, -206, -205, -206} << 3
        << QList<qint16>{-197, -198, -197, -198}
        << "ch2 reference=-20.00 samples=4 mean=-20.55 sd=0.06 min=-20.6 max=-20.5 offset=0.3 "
           "offset-after=0.9 mean-after=-19.75 sd-after=0.06 min-after=-19.8 max-after=-19.7 "
           "error-after=-0.25 tolerance=0.20 verdict=fail";
    // A mean of -0.003 rounds to 0.00, not -0.00.
    QTest::newRow("ice bath, a mean just below zero")
        << 1 << 0 << (QList<qint16>(29, 7) << 8) << 0 << (QList<qint16>(29, 0) << -1)
        << "ch1 reference=0.00 samples=30 mean=0.70 sd=0.02 min=0.7 max=0.8 offset=0.0 "
           "offset-after=-0.7 mean-after=0.00 sd-after=0.02 min-after=-0.1 max-after=0.0 "
           "error-after=0.00 tolerance=0.20 verdict=pass";
}

void TestCalibration::recordText()
{
    QFETCH(int, channel);
    QFETCH(int, reference);
    QFETCH(QList<qint16>, before);
    QFETCH(int, offsetBefore);
    QFETCH(QList<qint16>, after);
    QFETCH(QString, text);
    CalibrationRecord record;
    record.channel = channel;
    record.referenceHundredths = reference;
    record.before = Statistics(before);
    record.offsetBefore = offsetBefore;
    record.offsetAfter = ProposeOffset(offsetBefore, reference, record.before).tenths;
    record.after = Statistics(after);
    record.error = RemainingError(reference, record.after);
    record.toleranceHundredths = DefaultToleranceHundredths;
    record.passed = WithinTolerance(reference, record.after, record.toleranceHundredths);
    QCOMPARE(CalibrationText(record), text);
}

KT84V_TEST_MAIN(QCoreApplication, TestCalibration)
#include "tst_calibration.moc"
