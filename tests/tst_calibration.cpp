// The calibration's figures, its offset and its verdict: plain values, no module.

#include <cmath>
#include <limits>

#include "device/calibration.h"
#include "device/registermap.h"
#include "tests/support/testenv.h"

// Lets the check's result be a table column that QFETCH reads back.
Q_DECLARE_METATYPE(ReferenceCheck)

class TestCalibration : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs a slot once for each row that the slot of the same name with _data adds, so the
    // two names must be changed together.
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
    void uncertainty_data();
    void uncertainty();
    void coverageFactor_data();
    void coverageFactor();
    void decisionRules_data();
    void decisionRules();
    void offsetOfSeveralPoints_data();
    void offsetOfSeveralPoints();
};

void TestCalibration::statistics_data()
{
    QTest::addColumn<QList<qint16>>("tenths");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");

    // The sum 1006 over 4 is 251.5. The differences -1.5, 0.5, -0.5 and 1.5 square to 5 in all,
    // which is divided by n - 1 = 3, not by n.
    QTest::newRow("four readings")
        << QList<qint16>{250, 252, 251, 253} << 4 << 251.5 << std::sqrt(5.0 / 3) << 250 << 253;
    QTest::newRow("below zero") << QList<qint16>{-201, -199, -200} << 3 << -200.0 << 1.0 << -201
                                << -199;
    // With one reading n - 1 is 0, so the deviation is expected as 0 instead of the result of a
    // division by zero.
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
    // QCOMPARE allows doubles a small relative difference, so the square root need not match to
    // the last bit. Against 0.0 there is no such margin: the value must be exactly zero.
    QCOMPARE(s.mean, mean);
    QCOMPARE(s.deviation, deviation);
    QCOMPARE(s.lowest, lowest);
    QCOMPARE(s.highest, highest);
}

void TestCalibration::stability_data()
{
    // Readings are in tenths of a degree, while the row names give the deviation in degrees.
    QTest::addColumn<QList<qint16>>("tenths");
    QTest::addColumn<bool>("stable");

    QTest::newRow("all alike") << QList<qint16>{253, 253} << true;
    // Mean 1, squares 1 + 1 + 0 + 4 = 6, over 3 is 2: the root is 1.41 tenths, just below the
    // limit.
    QTest::newRow("deviation 0.141") << QList<qint16>{0, 0, 1, 3} << true;
    // Mean 0.75, squares 6.75 in all, over 3 is 2.25: the root is exactly 1.5 tenths. The limit
    // itself still counts as stable.
    QTest::newRow("deviation 0.150, the limit") << QList<qint16>{0, 0, 0, 3} << true;
    QTest::newRow("deviation 0.173") << QList<qint16>{0, 0, 3, 3} << false;
    // One reading has a deviation of 0, which alone would pass as stable, so the count has to be
    // judged as well.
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
    // The proposal is the current offset plus the reference less the mean, in tenths, with a half
    // rounded away from zero. Rows on both sides of zero are needed, as rounding halves upwards
    // would pass the positive ones only.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("reference");  // hundredths
    QTest::addColumn<QList<qint16>>("tenths");
    QTest::addColumn<int>("proposed");

    // The mean is 25.95, so the correction is 25.30 - 25.95 = -0.65, which rounds to -0.7.
    QTest::newRow("-0.65 gives -0.7") << 0 << 2530 << QList<qint16>{259, 260} << -7;
    QTest::newRow("0.65 gives 0.7") << 0 << 2595 << QList<qint16>{253} << 7;
    QTest::newRow("0.05 gives 0.1") << 0 << 2535 << QList<qint16>{253} << 1;
    QTest::newRow("-0.05 gives -0.1") << 0 << 2525 << QList<qint16>{253} << -1;
    QTest::newRow("-0.04 gives 0") << 0 << 2526 << QList<qint16>{253} << 0;
    // The mean is 253.33 tenths, so the correction is 25.98 - 25.333 = 0.6467. It has to be
    // rounded once, from the full value: rounded to 0.65 first, it would become 0.7.
    QTest::newRow("0.6467 gives 0.6") << 0 << 2598 << QList<qint16>{253, 253, 254} << 6;
    QTest::newRow("on the reference: unchanged") << 3 << 2530 << QList<qint16>{253} << 3;
    // The readings already contain the current offset, so the correction of -0.7 adds to it: -0.5
    // - 0.7 = -1.2.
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
    // The readings are all 0, so the reference alone is the correction. A proposal outside -128 to
    // 127 tenths is returned as computed, not cut to the limit, and only fits tells that it cannot
    // be written.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("reference");  // hundredths, against readings of 0.0
    QTest::addColumn<int>("proposed");
    QTest::addColumn<bool>("fits");

    QTest::newRow("-12.8, the lowest") << 0 << -1280 << MinOffsetTenths << true;
    QTest::newRow("-12.9") << 0 << -1290 << -129 << false;
    QTest::newRow("12.7, the highest") << 0 << 1270 << MaxOffsetTenths << true;
    QTest::newRow("12.8") << 0 << 1280 << 128 << false;
    // The correction of 8 tenths would fit by itself; the sum 120 + 8 = 128 does not. The range
    // applies to the new offset, not to the change.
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
    // The error is the reference less the mean, so readings that are too high give a negative one.
    // The tolerance applies to its size, with the edge included.
    QTest::addColumn<int>("reference");  // hundredths
    QTest::addColumn<QList<qint16>>("tenths");
    QTest::addColumn<int>("tolerance");  // hundredths
    QTest::addColumn<double>("error");
    QTest::addColumn<bool>("within");

    QTest::newRow("on the reference") << 2530 << QList<qint16>{253} << 20 << 0.0 << true;
    QTest::newRow("-0.2 at 0.2: the edge passes")
        << 2530 << QList<qint16>{255} << 20 << -0.2 << true;
    // As doubles, 2.5 - 2.3 comes out slightly above 0.2, so a plain comparison with the tolerance
    // would fail this row although the error is exactly at the edge.
    QTest::newRow("0.2 at 0.2, 2.5 against 2.3") << 250 << QList<qint16>{23} << 20 << 0.2 << true;
    QTest::newRow("-0.3 at 0.2") << 2530 << QList<qint16>{256} << 20 << -0.3 << false;
    // The mean of 25.5 and 25.6 is 25.55. The error is judged with its hundredths: rounded to
    // tenths first, it could come out as -0.2 and pass.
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
    // Spaces around the number are accepted, and a comma serves as the decimal point.
    QTest::newRow("hundredths, a comma") << " 0,01 " << ReferenceCheck::Ok << 1;
    QTest::newRow("-200, the lowest") << "-200" << ReferenceCheck::Ok << -20000;
    QTest::newRow("850, the highest") << "850" << ReferenceCheck::Ok << 85000;
    // Both ends of the range are allowed, so the first values refused lie just beyond them.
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
    // Starts at 0, which the refused rows expect, so they hold whether CheckReference leaves the
    // value alone or sets it to 0.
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

    // Before: 1040 / 4 = 260 tenths, and the squares 2 / 3 give a root of 0.82 tenths, printed as
    // 0.08. The correction is 25.30 - 26.00 = -0.7. After: 1012 / 4 = 253, on the reference.
    QTest::newRow("within tolerance")
        << 1 << 2530 << QList<qint16>{260, 261, 259, 260} << 0 << QList<qint16>{253, 252, 254, 253}
        << "ch1 reference=25.30 samples=4 mean=26.00 sd=0.08 min=25.9 max=26.1 offset=0.0 "
           "offset-after=-0.7 mean-after=25.30 sd-after=0.08 min-after=25.2 max-after=25.4 "
           "error-after=0.00 tolerance=0.20 verdict=pass";
    // Before, the mean is -20.55, so the correction is 0.55, rounded to 0.6 and added to 0.3 for
    // 0.9. After, the mean is -19.75, and the error -20.00 + 19.75 = -0.25 is beyond the tolerance
    // of 0.20.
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
    // The offset, the error and the verdict come from the calibration's own functions, so the
    // expected text checks them together with the formatting. The readings after are given by the
    // row and do not follow from the proposed offset.
    record.offsetAfter = ProposeOffset(offsetBefore, reference, record.before).tenths;
    record.after = Statistics(after);
    record.error = RemainingError(reference, record.after);
    record.toleranceHundredths = DefaultToleranceHundredths;
    record.passed = WithinTolerance(reference, record.after, record.toleranceHundredths);
    QCOMPARE(CalibrationText(record), text);
}

namespace {

// Readings of count with the given mean and deviation, in tenths.
ReadingStatistics Readings(int count, qint64 sum, double deviationTenths)
{
    // The mean follows from sum and count, so these three agree; count must not be 0. The
    // deviation is taken as given and need not fit the sum. The lowest and highest readings are
    // not set, so the results checked with these statistics must not depend on them.
    ReadingStatistics r;
    r.count = count;
    r.sum = sum;
    r.mean = double(sum) / count;
    r.deviation = deviationTenths;
    return r;
}

}  // namespace

// Worked by hand: u = U/2, s/sqrt(n), 0.1/sqrt(12) and the bath's, combined by root sum of
// squares; nu_eff = uc^4 / (u_rep^4 / (n - 1)); k from the table.
void TestCalibration::uncertainty_data()
{
    // Uncertainties are in degrees, only the readings' deviation is in tenths: 0.6 there is 0.06
    // degrees, and over sqrt(20) it gives the 0.013416 worked out below.
    QTest::addColumn<double>("referenceExpanded");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("deviationTenths");
    QTest::addColumn<double>("stability");  // < 0: not given
    QTest::addColumn<double>("uniformity");
    QTest::addColumn<double>("combined");
    QTest::addColumn<double>("degrees");  // < 0: infinite
    QTest::addColumn<double>("coverage");
    QTest::addColumn<double>("expanded");
    // 0.025, 0.013416, 0.028868: uc^2 = 0.0016383; nu = 2.6841e-6 / (3.24e-8 / 19) = 1574.0;
    // k = 2 + 0.025 * 100 / 1574.
    QTest::newRow("twenty steady readings")
        << 0.05 << 20 << 0.6 << -1.0 << -1.0 << 0.0404763 << 1574.0 << 2.00159 << 0.0810170;
    // 0.025, 0.173205, 0.028868: uc^2 = 0.0314583; nu = 9.8963e-4 / (9e-4 / 2) = 2.199: row 2.
    QTest::newRow("three scattered readings")
        << 0.05 << 3 << 3.0 << -1.0 << -1.0 << 0.177365 << 2.19917 << 4.527 << 0.802932;
    // 0.05, 0, 0.028868, 0.02, 0.03: uc^2 = 0.0046333; no finite term: k = 2.
    QTest::newRow("a bath given, the readings alike")
        << 0.1 << 20 << 0.0 << 0.02 << 0.03 << 0.0680686 << -1.0 << 2.0 << 0.136137;
    // One reading: no repeatability to be had; sqrt(0.025^2 + 0.028868^2).
    QTest::newRow("one reading") << 0.05 << 1 << 0.0 << -1.0 << -1.0 << 0.0381881 << -1.0 << 2.0
                                 << 0.0763763;
}

void TestCalibration::uncertainty()
{
    QFETCH(double, referenceExpanded);
    QFETCH(int, count);
    QFETCH(double, deviationTenths);
    QFETCH(double, stability);
    QFETCH(double, uniformity);
    QFETCH(double, combined);
    QFETCH(double, degrees);
    QFETCH(double, coverage);
    QFETCH(double, expanded);
    UncertaintySources sources;
    sources.referenceExpanded = referenceExpanded;
    // Left unset when the row gives none, since a bath figure that is missing is not the same as
    // one of 0; the budget must show the difference too.
    if (stability >= 0) sources.bathStability = stability;
    if (uniformity >= 0) sources.bathUniformity = uniformity;
    // The sum makes the mean 25.0 degrees for any count. The expected figures do not depend on it.
    const UncertaintyBudget b = Uncertainty(sources, Readings(count, 250 * count, deviationTenths));
    QCOMPARE(b.reference, referenceExpanded / 2);
    QVERIFY2(std::abs(b.resolution - 0.0288675) < 1e-6, qPrintable(QString::number(b.resolution)));
    QCOMPARE(b.bathStability.has_value(), stability >= 0);
    // The expected figures are worked out by hand to about six digits, so they are compared within
    // fixed margins instead of by QCOMPARE, whose margin for doubles is far narrower.
    QVERIFY2(std::abs(b.combined - combined) < 1e-6,
             qPrintable(QString::number(b.combined, 'g', 9)));
    // With no spread in the readings, or only one reading, no term has finite degrees of freedom,
    // so the result is infinite and cannot be compared by difference.
    if (degrees < 0) {
        QVERIFY(std::isinf(b.effectiveDegrees));
    } else {
        // The margin is relative because the rows range from about 2.2 to 1574 degrees: it allows
        // 0.0002 for the one and 0.16 for the other.
        QVERIFY2(std::abs(b.effectiveDegrees - degrees) < degrees * 1e-4,
                 qPrintable(QString::number(b.effectiveDegrees, 'g', 9)));
    }
    QVERIFY2(std::abs(b.coverage - coverage) < 1e-4,
             qPrintable(QString::number(b.coverage, 'g', 9)));
    // The expanded uncertainty is the coverage factor times the combined one: 4.527 * 0.177365 =
    // 0.80293 for the scattered readings.
    QVERIFY2(std::abs(b.expanded - expanded) < 1e-5,
             qPrintable(QString::number(b.expanded, 'g', 9)));
}

void TestCalibration::coverageFactor_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("coverage");
    QTest::newRow("1") << 1.0 << 13.968;
    QTest::newRow("below 1 counts as 1") << 0.4 << 13.968;
    // Taken as 2, not rounded to 3. The factor falls as the degrees rise, so the row below gives
    // the larger factor and does not understate the uncertainty.
    QTest::newRow("2.9: the row below") << 2.9 << 4.527;
    QTest::newRow("10") << 10.0 << 2.284;
    QTest::newRow("20") << 20.0 << 2.133;
    // Between 20 and 25, linear in 1/nu: (1/20 - 1/22) / (1/20 - 1/25) = 0.4545.
    QTest::newRow("22") << 22.0
                        << 2.133 + (2.105 - 2.133) * (1 / 20.0 - 1 / 22.0) / (1 / 20.0 - 1 / 25.0);
    // From 100 degrees on, the factor falls to 2 in proportion to 1/nu: 2 + 0.025 * 100 / 100 =
    // 2.025 here, and 2 + 0.025 * 100 / 400 = 2.00625 for 400.
    QTest::newRow("100") << 100.0 << 2.025;
    QTest::newRow("400") << 400.0 << 2.00625;
    // 1/nu is 0 here, which leaves the limit of 2 exactly.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 2.0;
}

void TestCalibration::coverageFactor()
{
    QFETCH(double, degrees);
    QFETCH(double, coverage);
    QVERIFY2(std::abs(CoverageFactor(degrees) - coverage) < 1e-9,
             qPrintable(QString::number(CoverageFactor(degrees), 'g', 9)));
}

void TestCalibration::decisionRules_data()
{
    // The error here is the mean less the reference, the opposite sign to RemainingError: 5040 /
    // 20 = 252 tenths is 25.20, stated as +20 hundredths. The verdict follows from the stated
    // hundredths, and U is rounded up to them, so 0.081 is stated as 9.
    QTest::addColumn<qint64>("sum");  // of 20 readings in tenths, against 25.00
    QTest::addColumn<double>("expanded");
    QTest::addColumn<int>("rule");
    QTest::addColumn<int>("error");   // stated, hundredths
    QTest::addColumn<int>("stated");  // U stated, hundredths
    QTest::addColumn<bool>("pass");
    const int simple = int(DecisionRule::Simple);
    const int guarded = int(DecisionRule::Guarded);
    QTest::newRow("simple, the error at the tolerance")
        << qint64(5040) << 0.081 << simple << 20 << 9 << true;
    // The guarded rule adds the stated U to the size of the error: 20 + 9 = 29 is above 20.
    QTest::newRow("guarded, the same fails")
        << qint64(5040) << 0.081 << guarded << 20 << 9 << false;
    // 4958 / 20 = 247.9 tenths is 24.79, so the error is -21 hundredths, and its size is what
    // counts.
    QTest::newRow("simple, just past it, low")
        << qint64(4958) << 0.081 << simple << -21 << 9 << false;
    // 5022 / 20 = 251.1 tenths gives an error of 11, and 11 + 9 = 20 is just within the tolerance.
    QTest::newRow("guarded, error and U at the tolerance")
        << qint64(5022) << 0.09 << guarded << 11 << 9 << true;
    // As doubles, 0.07 * 100 comes out slightly above 7, so simply rounding it up would state 8,
    // and 13 + 8 = 21 would fail.
    QTest::newRow("U of 0.07 stays 0.07") << qint64(5026) << 0.07 << guarded << 13 << 7 << true;
    // The error is 12. With U rounded up to 9 the sum is 21 and fails; rounded to the nearest, 8,
    // it would be 20 and pass.
    QTest::newRow("U past 0.08 is stated 0.09")
        << qint64(5024) << 0.0801 << guarded << 12 << 9 << false;
    // 249.95 tenths: -0.005 from the reference, half away from zero.
    QTest::newRow("a half hundredth, away from zero")
        << qint64(4999) << 0.05 << simple << -1 << 5 << true;
}

void TestCalibration::decisionRules()
{
    QFETCH(qint64, sum);
    QFETCH(double, expanded);
    QFETCH(int, rule);
    QFETCH(int, error);
    QFETCH(int, stated);
    QFETCH(bool, pass);
    const PointResult r = Judge(2500, Readings(20, sum, 0.5), expanded, 20, DecisionRule(rule));
    QCOMPARE(r.errorHundredths, error);
    QCOMPARE(r.expandedHundredths, stated);
    QCOMPARE(r.pass, pass);
}

// Points as "reference:count:sum" (the sum of the readings in tenths), against the current offset.
void TestCalibration::offsetOfSeveralPoints_data()
{
    // The correction is the average of the points' own corrections. It is rounded to tenths, a
    // half away from zero, before the current offset is added: -0.5 tenths becomes -1, so an
    // offset of 3 gives 2, where rounding the sum of 2.5 would give 3.
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("points");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("fits");
    // -0.70 and -0.90: -0.80.
    QTest::newRow("ice and 50") << 0 << QStringList{"0:20:140", "5000:20:10180"} << -8 << true;
    // -0.70 and -0.80: -0.75, half away from zero.
    QTest::newRow("a half") << 0 << QStringList{"0:20:140", "5000:20:10160"} << -8 << true;
    // -10/3, -20/3 and -5 hundredths: -5 exactly, a half tenth.
    QTest::newRow("counts of their own, a half")
        << 3 << QStringList{"0:3:1", "0:3:2", "0:2:1"} << 2 << true;
    // -10/3, -20/3 and -4: -4.67 hundredths.
    QTest::newRow("counts of their own, below a half")
        << 3 << QStringList{"0:3:1", "0:3:2", "1:2:1"} << 3 << true;
    // Each point reads 3 tenths low: -30 / 10 = -3 against 0, 2470 / 10 = 247 against 250, and so
    // on, so the average is 3.
    QTest::newRow("five points, one way")
        << 0
        << QStringList{"0:10:-30", "2500:10:2470", "5000:10:4970", "7500:10:7470", "10000:10:9970"}
        << 3 << true;
    // Both points read 10 tenths low, and 120 + 10 = 130 is past the highest offset of 127. The
    // value is still returned as computed.
    QTest::newRow("past the register")
        << 120 << QStringList{"0:20:-200", "5000:20:9800"} << 130 << false;
}

void TestCalibration::offsetOfSeveralPoints()
{
    QFETCH(int, current);
    QFETCH(QStringList, points);
    QFETCH(int, offset);
    QFETCH(bool, fits);
    QList<CalibrationPoint> at;
    for (const QString &point : points) {
        const QStringList f = point.split(':');
        // "5000:20:10180" is a reference of 50.00 with 20 readings whose mean is 509 tenths. The
        // deviation of 0.5 only fills the field; the expected offsets do not depend on it.
        at.append({f.at(0).toInt(), Readings(f.at(1).toInt(), f.at(2).toLongLong(), 0.5)});
    }
    const OffsetProposal p = ProposeOffset(current, at);
    QCOMPARE(p.tenths, offset);
    QCOMPARE(p.fits, fits);
}

KT84V_TEST_MAIN(QCoreApplication, TestCalibration)
#include "tst_calibration.moc"
