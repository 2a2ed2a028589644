#pragma once
// A probe calibrated against a reference: the figures of a channel's readings, whether they are
// stable enough to calibrate on, the offset that brings them to the reference, and whether the
// channel is within tolerance afterwards. Readings and offsets in tenths of a degree, as the
// module keeps them; the reference and the tolerance in hundredths, as a reference thermometer
// shows them. Whole numbers throughout where a result is compared or rounded, so that an edge
// such as 0.2 is not lost to floating point.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// The figures of a set of readings, in tenths of a degree.
struct ReadingStatistics {
    int count = 0;
    qint64 sum = 0;  // kept whole: the mean's rounding and comparisons use it exactly
    double mean = 0;
    double deviation = 0;  // sample standard deviation (n - 1); 0 for fewer than two readings
    int lowest = 0;
    int highest = 0;
};
ReadingStatistics Statistics(const QList<qint16> &tenths);

// Readings are stable when their deviation stays within the module's resolution of 0.1 degree
// and a margin: quantisation alone gives about 0.03, a steady probe with 0.05 of noise about 0.06.
constexpr double StableDeviationTenths = 1.5;
// Fewer than two readings cannot be judged.
bool IsStable(const ReadingStatistics &readings);

// What a calibration may be asked for.
constexpr int MinCalibrationSamples = 2;
constexpr int MaxCalibrationSamples = 1000;
constexpr int DefaultCalibrationSamples = 20;
constexpr int MinToleranceHundredths = 10;
constexpr int MaxToleranceHundredths = 1000;
constexpr int DefaultToleranceHundredths = 20;

// Degrees as whole hundredths, to the nearest.
int Hundredths(double degrees);

enum class ReferenceCheck { Ok, NotANumber, OutOfRange };
// A reference temperature's text: a number (ReadNumber) within the sensor's range
// (MinSensorTenths-MaxSensorTenths); hundredths is set when it is Ok.
ReferenceCheck CheckReference(const QString &text, int &hundredths);

// The offset that brings the readings' mean to the reference: the current offset plus the
// difference, rounded to tenths with halves away from zero. fits is false when the register
// cannot hold it (MinOffsetTenths-MaxOffsetTenths). The readings are one at least, here and below.
struct OffsetProposal {
    int tenths = 0;
    bool fits = false;
};
OffsetProposal ProposeOffset(int currentOffsetTenths, int referenceHundredths,
                             const ReadingStatistics &readings);

// A point of a calibration: the reference there, and the channel's readings against it.
struct CalibrationPoint {
    int referenceHundredths = 0;
    ReadingStatistics readings;
};
// The offset that corrects all points best with the module's one register: the current offset
// plus the mean of the points' differences (reference - mean), which makes the sum of their
// squared errors least, rounded as for one point. One point at least, five at most.
OffsetProposal ProposeOffset(int currentOffsetTenths, const QList<CalibrationPoint> &points);

// How far the readings' mean is from the reference, in degrees (reference - mean).
double RemainingError(int referenceHundredths, const ReadingStatistics &readings);
// Whether the mean is within tolerance of the reference, the edge included.
bool WithinTolerance(int referenceHundredths, const ReadingStatistics &readings,
                     int toleranceHundredths);

// A figure of a channel's readings, named as kt84v-ctl calibrate names it.
struct CalibrationFigure {
    QString name;
    double value;
    int decimals;
};
// Mean and deviation in hundredths, as the reference; the extremes in the module's tenths.
// suffix: "" before the write, "-after" after it.
QList<CalibrationFigure> ReadingFigures(const ReadingStatistics &s, const QString &suffix);

// A finished calibration, kept for the report and the record.
struct CalibrationRecord {
    qint64 msecsSinceEpoch = 0;
    int channel = 1;  // 1 or 2
    int referenceHundredths = 0;
    ReadingStatistics before;
    int offsetBefore = 0;  // tenths
    int offsetAfter = 0;
    ReadingStatistics after;
    double error = 0;  // degrees, reference - mean after
    int toleranceHundredths = 0;
    bool passed = false;
};

// A finished calibration as one line of English key=value figures, for scripts that read the
// monitor's record; the names are kt84v-ctl calibrate's: "ch1 reference=25.30 samples=20
// mean=26.00 sd=0.06 min=25.9 max=26.1 offset=0.0 offset-after=-0.7 mean-after=25.31 sd-after=0.05
// min-after=25.2 max-after=25.4 error-after=-0.01 tolerance=0.20 verdict=pass".
QString CalibrationText(const CalibrationRecord &record);

// The measurement uncertainty of a channel's readings at one point, combined as the GUM does: the
// reference's standard uncertainty (its certificate's expanded one, k = 2, halved), the
// readings' repeatability (their deviation over the root of their count, n - 1 degrees of
// freedom), the module's resolution (0.1 degree over the root of 12) and, where the technician
// gives them, the bath's stability and uniformity as standard uncertainties. Every term but the
// repeatability is of infinite degrees of freedom. Degrees throughout.
struct UncertaintySources {
    double referenceExpanded = 0;  // U at k = 2, from the reference's certificate
    std::optional<double> bathStability;
    std::optional<double> bathUniformity;
};
struct UncertaintyBudget {
    double reference = 0;  // the standard uncertainties
    double repeatability = 0;
    double resolution = 0;
    std::optional<double> bathStability;
    std::optional<double> bathUniformity;
    double combined = 0;          // their root sum of squares
    double effectiveDegrees = 0;  // Welch-Satterthwaite; infinity when no term has fewer
    double coverage = 2;          // k for about 95 % (95.45 %) at those degrees of freedom
    double expanded = 0;          // U = k * combined
};
UncertaintyBudget Uncertainty(const UncertaintySources &sources, const ReadingStatistics &readings);

// Student's t for a coverage of 95.45 % at degrees of freedom (1 at least; infinity gives 2):
// the GUM's table, at the whole number below, between its rows linear in 1 / degrees.
double CoverageFactor(double degrees);

// How a point's verdict follows from its error and uncertainty against the tolerance: simple
// acceptance, |error| <= tolerance, or guarded acceptance, |error| + U <= tolerance.
enum class DecisionRule { Simple, Guarded };

// A point's result as a certificate states it: the error of indication (the readings' mean less
// the reference) to the nearest hundredth, halves away from zero, and U rounded up to the next
// hundredth; the verdict is made on these stated figures, so that a reader can check it.
struct PointResult {
    int errorHundredths = 0;
    int expandedHundredths = 0;
    bool pass = false;
};
PointResult Judge(int referenceHundredths, const ReadingStatistics &readings, double expanded,
                  int toleranceHundredths, DecisionRule rule);
