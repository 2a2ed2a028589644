/*
 * Works out how far a temperature channel is from its reference, which offset corrects it, and
 * whether it passes. Readings are whole tenths of a degree and references whole hundredths, and
 * the comparisons are kept in integers scaled by the number of readings, so rounding cannot tip a
 * verdict. Statistics condenses the readings; its result feeds the offset proposal, the tolerance
 * check and the uncertainty budget, whose expanded value can go on into Judge. Functions that
 * divide by the count need at least one reading.
 */
#include "device/calibration.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"

namespace {

// numerator / denominator to the nearest whole number, halves away from zero; denominator > 0.
template <typename Whole>
Whole RoundedQuotient(Whole numerator, Whole denominator)
{
    // Works on the magnitude because integer division cuts toward zero. Doubling both parts adds
    // an exact half even for an odd denominator: -7 / 2 gives (14 + 2) / 4 = 4 and so -4.
    const Whole size = numerator < 0 ? -numerator : numerator;
    const Whole magnitude = (2 * size + denominator) / (2 * denominator);
    return numerator < 0 ? -magnitude : magnitude;
}

// (reference - mean) * count, in hundredths: whole, where the difference itself need not be.
qint64 ScaledDifference(int referenceHundredths, const ReadingStatistics &readings)
{
    // The sum is in tenths, hence the factor 10. A reference of 25.00 against 24.9, 24.9 and 25.0
    // gives 2500 * 3 - 10 * 748 = 20, where the plain difference would be 6.67 hundredths.
    // Positive means the channel reads too low.
    return qint64(referenceHundredths) * readings.count - 10 * readings.sum;
}

QString Figure(const QString &name, double value, int decimals)
{
    return QStringLiteral("%1=%2").arg(name, FixedText(value, decimals));
}

}  // namespace

QList<CalibrationFigure> ReadingFigures(const ReadingStatistics &s, const QString &suffix)
{
    // Turns tenths into degrees. The mean and deviation get two decimals, as averaging yields
    // finer steps than one reading; the extremes are single readings and get one.
    return {{"mean" + suffix, s.mean / 10, 2},
            {"sd" + suffix, s.deviation / 10, 2},
            {"min" + suffix, s.lowest / 10.0, 1},
            {"max" + suffix, s.highest / 10.0, 1}};
}

ReadingStatistics Statistics(const QList<qint16> &tenths)
{
    ReadingStatistics s;
    if (tenths.isEmpty()) return s;
    s.count = int(tenths.size());
    s.lowest = *std::min_element(tenths.begin(), tenths.end());
    s.highest = *std::max_element(tenths.begin(), tenths.end());
    for (const qint16 t : tenths) s.sum += t;
    s.mean = double(s.sum) / s.count;
    // One reading has no spread to estimate, and the division by count - 1 below would be by zero.
    if (s.count < 2) return s;
    double squares = 0;
    for (const qint16 t : tenths) squares += (t - s.mean) * (t - s.mean);
    // Divides by count - 1, as for a sample: 250 and 252 have mean 251 and squares 2, so the
    // deviation is 1.41 tenths.
    s.deviation = std::sqrt(squares / (s.count - 1));
    return s;
}

bool IsStable(const ReadingStatistics &readings)
{
    // The count is checked because a single reading skips the deviation's calculation, and would
    // otherwise pass as steady.
    return readings.count >= 2 && readings.deviation <= StableDeviationTenths;
}

int Hundredths(double degrees)
{
    // Rounds instead of cutting: 0.29 * 100 comes out just under 29 in floating point and would be
    // cut to 28.
    return int(std::lround(degrees * 100));
}

// Checks in the order number, then range; hundredths is written when the result is Ok and left
// alone otherwise.
ReferenceCheck CheckReference(const QString &text, int &hundredths)
{
    double degrees = 0;
    if (!ReadNumber(text.trimmed(), degrees)) return ReferenceCheck::NotANumber;
    if (degrees * 10 < MinSensorTenths || degrees * 10 > MaxSensorTenths)
        return ReferenceCheck::OutOfRange;
    hundredths = Hundredths(degrees);
    return ReferenceCheck::Ok;
}

OffsetProposal ProposeOffset(int currentOffsetTenths, int referenceHundredths,
                             const ReadingStatistics &readings)
{
    return ProposeOffset(currentOffsetTenths, {{referenceHundredths, readings}});
}

OffsetProposal ProposeOffset(int currentOffsetTenths, const QList<CalibrationPoint> &points)
{
    // The mean of the points' differences, sum(S_i / n_i) / count, over a common denominator
    // (the counts' least common multiple), exactly: in 128 bits, which five points of a thousand
    // readings each never pass.
    using Wide = __int128;
    qint64 common = 1;
    // Needs at least one point, and readings in each: a count of zero would make the common
    // multiple zero and lead to a division by zero below.
    for (const CalibrationPoint &p : points) common = std::lcm(common, qint64(p.readings.count));
    Wide numerator = 0;
    for (const CalibrationPoint &p : points) {
        numerator +=
            Wide(ScaledDifference(p.referenceHundredths, p.readings)) * (common / p.readings.count);
    }
    // The factor 10 goes from hundredths to tenths. With differences of 40 over 2 readings and 30
    // over 3, common is 6 and the numerator 40 * 3 + 30 * 2 = 180; 180 / (10 * 6 * 2) = 1.5 rounds
    // to 2 tenths, added to the present offset. Each point weighs the same, however many readings
    // it has.
    const qint64 tenths =
        currentOffsetTenths +
        qint64(RoundedQuotient<Wide>(numerator, Wide(10) * common * Wide(points.size())));
    // A proposal outside the limits is still returned, with its flag false, so a caller must look
    // at the flag before using the offset.
    return {int(tenths), tenths >= MinOffsetTenths && tenths <= MaxOffsetTenths};
}

double RemainingError(int referenceHundredths, const ReadingStatistics &readings)
{
    // Reference minus mean, in degrees: the opposite sign to the error that Judge reports.
    return double(ScaledDifference(referenceHundredths, readings)) / readings.count / 100;
}

bool WithinTolerance(int referenceHundredths, const ReadingStatistics &readings,
                     int toleranceHundredths)
{
    // The tolerance is multiplied by the count instead of dividing the difference, which keeps the
    // test exact. A scaled difference of 20 over 3 readings passes 7 hundredths (20 <= 21) and
    // fails 6 (20 > 18). Meeting the tolerance exactly passes.
    return std::abs(ScaledDifference(referenceHundredths, readings)) <=
           qint64(toleranceHundredths) * readings.count;
}

QString CalibrationText(const CalibrationRecord &record)
{
    QStringList words = {QStringLiteral("ch%1").arg(record.channel),
                         Figure("reference", record.referenceHundredths / 100.0, 2),
                         Figure("samples", record.before.count, 0)};
    const auto readings = [&words](const ReadingStatistics &s, const QString &suffix) {
        for (const CalibrationFigure &f : ReadingFigures(s, suffix))
            words << Figure(f.name, f.value, f.decimals);
    };
    readings(record.before, QString());
    words << Figure("offset", record.offsetBefore / 10.0, 1)
          << Figure("offset-after", record.offsetAfter / 10.0, 1);
    readings(record.after, "-after");
    words << Figure("error-after", record.error, 2)
          << Figure("tolerance", record.toleranceHundredths / 100.0, 2)
          << QStringLiteral("verdict=%1").arg(QLatin1String(record.passed ? "pass" : "fail"));
    return words.join(QLatin1Char(' '));
}

UncertaintyBudget Uncertainty(const UncertaintySources &sources, const ReadingStatistics &readings)
{
    UncertaintyBudget b;
    // Halving takes the reference's stated uncertainty as expanded with a coverage factor of 2.
    b.reference = sources.referenceExpanded / 2;
    // The standard deviation of the mean, in degrees: a deviation of 2 tenths over 16 readings
    // gives 0.2 / 4 = 0.05.
    b.repeatability = readings.count > 0 ? readings.deviation / 10 / std::sqrt(readings.count) : 0;
    // A display step of 0.1 hides a value spread evenly over that width, whose standard deviation
    // is the width over the root of 12, about 0.029.
    b.resolution = 0.1 / std::sqrt(12.0);
    b.bathStability = sources.bathStability;
    b.bathUniformity = sources.bathUniformity;
    double squares =
        b.reference * b.reference + b.repeatability * b.repeatability + b.resolution * b.resolution;
    // The two bath terms are optional; one that was not given adds nothing to the sum of squares.
    for (const auto &bath : {b.bathStability, b.bathUniformity}) {
        if (bath) squares += *bath * *bath;
    }
    b.combined = std::sqrt(squares);
    // Only the repeatability has finite degrees of freedom.
    const double repeatability4 = std::pow(b.repeatability, 4);
    // The Welch-Satterthwaite formula with a single finite term. Combined 0.05 and repeatability
    // 0.025 over 10 readings give 2^4 * 9 = 144 degrees. Identical readings have zero
    // repeatability and would divide by zero, so they count as infinite.
    b.effectiveDegrees = readings.count > 1 && repeatability4 > 0
                             ? std::pow(b.combined, 4) / (repeatability4 / (readings.count - 1))
                             : std::numeric_limits<double>::infinity();
    b.coverage = CoverageFactor(b.effectiveDegrees);
    b.expanded = b.coverage * b.combined;
    return b;
}

double CoverageFactor(double degrees)
{
    // The GUM's table G.2 for 95.45 %, to three decimals.
    static const std::array<std::pair<int, double>, 27> table = {{
        {1, 13.968}, {2, 4.527},  {3, 3.307},  {4, 2.869},  {5, 2.649},  {6, 2.517},   {7, 2.429},
        {8, 2.366},  {9, 2.320},  {10, 2.284}, {11, 2.255}, {12, 2.231}, {13, 2.212},  {14, 2.195},
        {15, 2.181}, {16, 2.169}, {17, 2.158}, {18, 2.149}, {19, 2.140}, {20, 2.133},  {25, 2.105},
        {30, 2.087}, {35, 2.074}, {40, 2.064}, {45, 2.057}, {50, 2.051}, {100, 2.025},
    }};
    if (!(degrees < table.back().first)) {
        // From the last row to infinity, linear in 1 / degrees.
        const double last = table.back().first;
        // 200 degrees give 0.5 and so a factor of 2.0125; infinity gives 0 and so exactly 2.
        const double toward = std::isinf(degrees) ? 0 : last / std::floor(degrees);
        return 2.0 + (table.back().second - 2.0) * toward;
    }
    // Rounding down errs toward the larger factor, and the lower bound of 1 keeps the search
    // within the table.
    const double whole = std::max(1.0, std::floor(degrees));
    for (size_t i = 1; i < table.size(); ++i) {
        if (whole > table[i].first) continue;
        const auto &[lowN, lowK] = table[i - 1];
        const auto &[highN, highK] = table[i];
        // Can hold just for 1 degree, the table's first row; for later rows the loop has already
        // passed lowN.
        if (whole <= lowN) return lowK;
        // Interpolates in 1 / degrees, as beyond the table's end. For 22, between 20 and 25, at is
        // (0.05 - 0.04545) / (0.05 - 0.04) = 0.45, giving 2.120.
        const double at = (1 / double(lowN) - 1 / whole) / (1 / double(lowN) - 1 / double(highN));
        return lowK + (highK - lowK) * at;
    }
    return table.front().second;
}

PointResult Judge(int referenceHundredths, const ReadingStatistics &readings, double expanded,
                  int toleranceHundredths, DecisionRule rule)
{
    PointResult r;
    // The minus sign turns the difference into mean minus reference, so a channel that reads too
    // high has a positive error.
    r.errorHundredths = int(
        RoundedQuotient(-ScaledDifference(referenceHundredths, readings), qint64(readings.count)));
    // Up, as an uncertainty is stated; the margin keeps 0.07 from being taken for 0.0700001.
    r.expandedHundredths = int(std::ceil(expanded * 100 - 1e-6));
    // The guarded rule adds the uncertainty to the error. An error of -12 with an expanded
    // uncertainty of 8 and a tolerance of 15 passes without the guard (12) and fails with it (20).
    const int judged =
        std::abs(r.errorHundredths) + (rule == DecisionRule::Guarded ? r.expandedHundredths : 0);
    r.pass = judged <= toleranceHundredths;
    return r;
}
