#include "device/calibration.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"

namespace {

// numerator / denominator to the nearest whole number, halves away from zero; denominator > 0.
qint64 RoundedQuotient(qint64 numerator, qint64 denominator)
{
    const qint64 magnitude = (2 * std::abs(numerator) + denominator) / (2 * denominator);
    return numerator < 0 ? -magnitude : magnitude;
}

// (reference - mean) * count, in hundredths: whole, where the difference itself need not be.
qint64 ScaledDifference(int referenceHundredths, const ReadingStatistics &readings)
{
    return qint64(referenceHundredths) * readings.count - 10 * readings.sum;
}

QString Figure(const QString &name, double value, int decimals)
{
    return QStringLiteral("%1=%2").arg(name, FixedText(value, decimals));
}

}  // namespace

QList<CalibrationFigure> ReadingFigures(const ReadingStatistics &s, const QString &suffix)
{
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
    if (s.count < 2) return s;
    double squares = 0;
    for (const qint16 t : tenths) squares += (t - s.mean) * (t - s.mean);
    s.deviation = std::sqrt(squares / (s.count - 1));
    return s;
}

bool IsStable(const ReadingStatistics &readings)
{
    return readings.count >= 2 && readings.deviation <= StableDeviationTenths;
}

int Hundredths(double degrees)
{
    return int(std::lround(degrees * 100));
}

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
    const qint64 tenths =
        currentOffsetTenths + RoundedQuotient(ScaledDifference(referenceHundredths, readings),
                                              10 * qint64(readings.count));
    return {int(tenths), tenths >= MinOffsetTenths && tenths <= MaxOffsetTenths};
}

double RemainingError(int referenceHundredths, const ReadingStatistics &readings)
{
    return double(ScaledDifference(referenceHundredths, readings)) / readings.count / 100;
}

bool WithinTolerance(int referenceHundredths, const ReadingStatistics &readings,
                     int toleranceHundredths)
{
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
