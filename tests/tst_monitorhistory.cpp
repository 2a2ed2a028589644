// The monitor's history (the hour kept, thinning, statistics, runs, nearest sample) and the chart
// that draws it (breaks at gaps, the point bound, the temperature axis, hovering, the PNG).

#include <QApplication>
#include <QImage>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <limits>
#include <numeric>

#include "app/temperaturechart.h"
#include "device/monitorhistory.h"
#include "report/chartscale.h"
#include "tests/support/testenv.h"

namespace {

// Half past a whole second, so that a time read back from a pixel shows the same second.
constexpr qint64 kStart = 1700000000500;
constexpr qint64 kHour = 60 * 60 * 1000;
// Times before and after any sample, so that Nearest returns the two ends of the history without
// the test knowing their times.
constexpr qint64 kFirst = std::numeric_limits<qint64>::min();
constexpr qint64 kLast = std::numeric_limits<qint64>::max();

// What Fill put in, kept beside the history it filled, so that a test can compare the thinned
// result with the samples that went in.
struct Filled {
    MonitorHistory history;
    QList<qint64> ch2Misses;  // when CH2 had no value
    MonitorSample last;
};

// A sample every intervalMs for durationMs: CH1 a slow ramp without a miss, CH2 missing every
// missEvery-th sample (never when 0).
Filled Fill(qint64 intervalMs, qint64 durationMs, int missEvery)
{
    Filled filled;
    // Both ends are included, so the count is the number of intervals plus one: 10 h at 200 ms is
    // 180000 intervals and 180001 samples, the last exactly at durationMs.
    for (int i = 0; i * intervalMs <= durationMs; ++i) {
        MonitorSample sample;
        sample.msecsSinceEpoch = kStart + i * intervalMs;
        // The ramp climbs from 20 to 22.999 and starts again every 3000 samples.
        // statsOverEverySampleSinceClear works out the same formulas for itself, so a change to
        // either channel here has to be made there too.
        sample.values[Ch1] = 20 + (i % 3000) * 0.001;
        // The first miss comes at index missEvery - 1: with 2 every odd sample misses, with 2100
        // the samples 2099, 4199 and so on. The misses are noted in rising time, which the binary
        // search in keepsTheHourThinnedWithItsGaps relies on.
        if (missEvery && i % missEvery == missEvery - 1) filled.ch2Misses << sample.msecsSinceEpoch;
        else sample.values[Ch2] = -5 + (i % 7) * 0.1;
        filled.history.Add(sample);
        filled.last = sample;
    }
    return filled;
}

// Samples one second apart from kStart with the values given; NAN for none, INFINITY for a
// broken sensor.
MonitorHistory Seconds(const QList<double> &ch1, const QList<double> &ch2 = {},
                       const QList<double> &module = {})
{
    MonitorHistory history;
    for (int i = 0; i < ch1.size(); ++i) {
        MonitorSample sample;
        sample.msecsSinceEpoch = kStart + i * 1000;
        // The array order has to match the channel numbering, since the loop uses the channel as
        // its index. The length of ch1 sets the number of samples; a shorter list reads as NAN
        // past its end, so a channel left out has no value in any sample.
        const QList<double> *columns[MonitorChannelCount] = {&ch1, &ch2, &module};
        for (int channel = 0; channel < MonitorChannelCount; ++channel) {
            const double value = columns[channel]->value(i, NAN);
            // A broken sensor sets its flag and leaves the value empty, so it breaks a line as a
            // miss does but can still be told from one in the hover text.
            if (std::isinf(value)) sample.sensorOpen[channel] = true;
            else if (!std::isnan(value)) sample.values[channel] = value;
        }
        history.Add(sample);
    }
    return history;
}

// Samples one second apart from kStart, CH1 at 25, with the monitor stopped after each second
// in stopsAfter, and sampling again 10 s after the stop.
MonitorHistory WithStops(int seconds, const QList<int> &stopsAfter)
{
    MonitorHistory history;
    qint64 at = kStart;
    for (int i = 0; i < seconds; ++i) {
        MonitorSample sample;
        sample.msecsSinceEpoch = at;
        sample.values[Ch1] = 25;
        history.Add(sample);
        at += 1000;
        // By now the time has moved on to the next second, so the stop falls 500 ms after the
        // sample just added. With a stop after second 2 the samples lie at 0, 1, 2, 13, 14 and 15
        // s and the stop at 2.5 s; stopsEndRuns and hoverOnlyWhereSampled count on these times.
        if (stopsAfter.contains(i)) {
            history.Stop(at - 500, SamplingEnd::PortClosed);
            at += 10000;
        }
    }
    return history;
}

// The point counts of the series drawn for a channel, oldest run first.
QList<int> DrawnRuns(TemperatureChart &chart, const QString &name)
{
    QList<int> counts;
    for (QAbstractSeries *series : chart.chart()->series()) {
        const auto *line = qobject_cast<QLineSeries *>(series);
        // Hidden and empty series are passed over, so the counts tell what can be seen and not how
        // many series objects the chart holds.
        if (series->name() == name && line->isVisible() && line->count()) counts << line->count();
    }
    return counts;
}

QValueAxis *ValueAxis(TemperatureChart &chart)
{
    return qobject_cast<QValueAxis *>(chart.chart()->axes(Qt::Vertical).first());
}

}  // namespace

class TestMonitorHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void keepsTheHourThinnedWithItsGaps_data();
    void keepsTheHourThinnedWithItsGaps();
    void statsOverEverySampleSinceClear();
    void runs();
    void stopsEndRuns_data();
    void stopsEndRuns();
    void thinningKeepsStops();
    void nearest_data();
    void nearest();
    void chartBreaksLinesAtGaps_data();
    void chartBreaksLinesAtGaps();
    void chartDrawsNoMoreThanThePlotShows_data();
    void chartDrawsNoMoreThanThePlotShows();
    void valueAxisFollowsTheValuesShown_data();
    void valueAxisFollowsTheValuesShown();
    void hoverText_data();
    void hoverText();
    void hoverOnlyWhereSampled_data();
    void hoverOnlyWhereSampled();
    void savePng_data();
    void savePng();
    void timeTicks_data();
    void timeTicks();
    void timeAxisTicksAtRoundTimes();
    void shortSpansTickInsideThem();

private:
    std::unique_ptr<TemperatureChart> chart_;
};

// Qt Test calls this before every data row, so each row starts with a new chart and no series from
// the row before. The window has to be on screen because later tests read the plot's width and map
// times to pixels, which need a finished layout.
void TestMonitorHistory::init()
{
    chart_ = std::make_unique<TemperatureChart>();
    chart_->resize(800, 400);
    chart_->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart_.get()));
}

void TestMonitorHistory::keepsTheHourThinnedWithItsGaps_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("missEvery");
    QTest::addColumn<int>("oldestSlackMs");  // how much later than an hour ago the oldest may be
    QTest::addColumn<bool>("everyGapKept");
    QTest::addColumn<bool>("thinned");
    QTest::newRow("1 s for 2 h: the hour whole") << 1000 << 0 << 0 << true << false;
    QTest::newRow("0.5 s for 10 h, no miss") << 500 << 0 << 30000 << true << true;
    // 2100 samples of 200 ms make 420 s, the seven minutes of the name.
    QTest::newRow("0.2 s for 10 h, a miss every 7 min") << 200 << 2100 << 30000 << true << true;
    // Too many runs to keep them all: runs may go, but no two join.
    QTest::newRow("0.2 s for 10 h, every other missed") << 200 << 2 << 30000 << false << true;
}

void TestMonitorHistory::keepsTheHourThinnedWithItsGaps()
{
    QFETCH(int, intervalMs);
    QFETCH(int, missEvery);
    QFETCH(int, oldestSlackMs);
    QFETCH(bool, everyGapKept);
    QFETCH(bool, thinned);
    const Filled filled = Fill(intervalMs, intervalMs == 1000 ? 2 * kHour : 10 * kHour, missEvery);
    const MonitorHistory &history = filled.history;

    QVERIFY(history.Size() <= MonitorHistory::MaxPoints);
    // Without slack nothing may have been merged: an hour of seconds with both its ends is 3600 +
    // 1 = 3601 points.
    if (oldestSlackMs == 0) QCOMPARE(history.Size(), int(kHour / intervalMs) + 1);
    const qint64 hourAgo = filled.last.msecsSinceEpoch - MonitorHistory::KeptMs;
    const qint64 oldest = history.Nearest(kFirst)->msecsSinceEpoch;
    // Samples older than the hour must be gone, but where old points are merged the first one left
    // may lie a little after the hour's start; the row says how much is allowed.
    QVERIFY2(oldest >= hourAgo && oldest <= hourAgo + oldestSlackMs,
             qPrintable(QString::number(oldest - hourAgo)));
    const MonitorSample newest = *history.Nearest(kLast);
    QCOMPARE(newest.msecsSinceEpoch, filled.last.msecsSinceEpoch);
    QCOMPARE(newest.values[Ch1], filled.last.values[Ch1]);
    QCOMPARE(newest.values[Ch2], filled.last.values[Ch2]);
    QCOMPARE(history.Oldest()->msecsSinceEpoch, oldest);
    QCOMPARE(history.Newest()->msecsSinceEpoch, newest.msecsSinceEpoch);

    // CH1 has no miss and sampling was not stopped, so thinning must not have split its line.
    QCOMPARE(history.Runs(Ch1).size(), 1);
    // Only the older half is thinned: the newer half of the points is every sample, one interval
    // apart, while the older half covers more samples than it has points.
    const QList<QPointF> ch1 = history.Runs(Ch1).first();
    const int recent = MonitorHistory::MaxPoints / 2;
    // The loop below looks one point back from the first of the recent ones, so there has to be at
    // least one older point.
    QVERIFY(ch1.size() > recent);
    for (int i = ch1.size() - recent; i < ch1.size(); ++i)
        QCOMPARE(qint64(ch1.at(i).x() - ch1.at(i - 1).x()), qint64(intervalMs));
    const int older = ch1.size() - recent;
    // The number of samples the older points stand for, from the time they span. Four points at 0,
    // 1, 2 and 3 s with a 1000 ms interval give 3000 / 1000 + 1 = 4, so nothing was merged; four
    // points at 0, 2, 4 and 6 s would give 7, more than the points there are.
    const qint64 olderSamples = qint64(ch1.at(older - 1).x() - ch1.first().x()) / intervalMs + 1;
    QCOMPARE(olderSamples > older, thinned);
    const QList<QList<QPointF>> runs = history.Runs(Ch2);
    for (const QList<QPointF> &run : runs) {
        // Finds the first miss after the run begins. It has to lie beyond the run's last point, or
        // two runs were joined across a gap. This holds even in the row where whole runs may be
        // dropped.
        const auto miss = std::upper_bound(filled.ch2Misses.cbegin(), filled.ch2Misses.cend(),
                                           qint64(run.first().x()));
        QVERIFY2(
            miss == filled.ch2Misses.cend() || *miss > run.last().x(),
            qPrintable(
                QStringLiteral("the run from %1 ms spans a miss").arg(run.first().x() - kStart)));
    }
    if (everyGapKept) {
        // Each miss inside the hour parts two runs, so there is one run more than misses. In the
        // row with a miss every 2100 samples the last hour covers samples 162000 to 180000, with
        // misses from 163799 to 178499: eight of them, hence nine runs.
        const auto missesKept = std::count_if(filled.ch2Misses.cbegin(), filled.ch2Misses.cend(),
                                              [&](qint64 ms) { return ms > hourAgo; });
        QCOMPARE(runs.size(), missesKept + 1);
    }
}

void TestMonitorHistory::statsOverEverySampleSinceClear()
{
    Filled filled = Fill(200, 10 * kHour, 2100);
    // The expected figures are worked out from Fill's formulas for all ten hours, not from the
    // points kept, which thinning has changed. The module temperature was not given a value, so it
    // is compared with the untouched defaults of ChannelStats.
    for (const MonitorChannel channel : {Ch1, Ch2, ModuleTemperature}) {
        ChannelStats expected;
        double sum = 0;
        for (int i = 0; i * 200 <= 10 * kHour; ++i) {
            const bool missed = channel == Ch2 && i % 2100 == 2099;
            if (channel == ModuleTemperature || missed) continue;
            const double value = channel == Ch1 ? 20 + (i % 3000) * 0.001 : -5 + (i % 7) * 0.1;
            expected.min = expected.count ? std::min(expected.min, value) : value;
            expected.max = expected.count ? std::max(expected.max, value) : value;
            sum += value;
            ++expected.count;
        }
        const ChannelStats stats = filled.history.Stats(channel);
        QCOMPARE(stats.count, expected.count);
        QCOMPARE(stats.min, expected.min);
        QCOMPARE(stats.max, expected.max);
        // The mean gets a tolerance because adding up 180001 values rounds differently with the
        // way it is done; minimum and maximum are values that went in and must match exactly.
        QVERIFY(std::abs(stats.mean - (expected.count ? sum / expected.count : 0)) < 1e-9);
    }
    // Makes sure that the run was long enough to mean something: far more samples were counted
    // than the history can hold as points.
    QVERIFY(filled.history.Stats(Ch1).count > 10 * MonitorHistory::MaxPoints);

    filled.history.Clear();
    QCOMPARE(filled.history.Size(), 0);
    QCOMPARE(filled.history.Stats(Ch1).count, 0);
    // 3.5 is below the old CH1 minimum of 20 and would become the minimum in any case; it is the
    // mean that would give away a sum or count left from before the clear.
    filled.history.Add(MonitorSample{kStart, {3.5, std::nullopt, std::nullopt}});
    QCOMPARE(filled.history.Stats(Ch1).min, 3.5);
    QCOMPARE(filled.history.Stats(Ch1).mean, 3.5);
}

void TestMonitorHistory::runs()
{
    // Channels break separately: the misses of CH1 leave CH2 in one run, and a channel without
    // values has no runs at all, not one empty run. A lone value between two misses is a run of
    // one point.
    const MonitorHistory history = Seconds({1, 2, NAN, NAN, 5, NAN, 7}, {1, 2, 3, 4, 5, 6, 7});
    const QList<QList<QPointF>> expected = {{QPointF(kStart, 1), QPointF(kStart + 1000, 2)},
                                            {QPointF(kStart + 4000, 5)},
                                            {QPointF(kStart + 6000, 7)}};
    QCOMPARE(history.Runs(Ch1), expected);
    QCOMPARE(history.Runs(Ch2).size(), 1);
    QCOMPARE(history.Runs(ModuleTemperature).size(), 0);
}

void TestMonitorHistory::stopsEndRuns_data()
{
    QTest::addColumn<QList<int>>("stopsAfter");  // the seconds sampled before each stop
    QTest::addColumn<QList<int>>("expected");    // points of each run
    QTest::newRow("none") << QList<int>{} << QList<int>{6};
    QTest::newRow("one") << QList<int>{2} << QList<int>{3, 3};
    QTest::newRow("a lone sample between two") << QList<int>{1, 2} << QList<int>{2, 1, 3};
    // A stop with no sample after it ends the run but must not open an empty one.
    QTest::newRow("after the last sample") << QList<int>{5} << QList<int>{6};
}

void TestMonitorHistory::stopsEndRuns()
{
    QFETCH(QList<int>, stopsAfter);
    QFETCH(QList<int>, expected);
    MonitorHistory history = WithStops(6, stopsAfter);
    QList<int> counts;
    for (const QList<QPointF> &run : history.Runs(Ch1)) counts << int(run.size());
    QCOMPARE(counts, expected);
    // The runs of sampling: what each held, when and why it ended; nothing sampled in between.
    const QList<SamplingRun> &runs = history.SamplingRuns();
    QCOMPARE(runs.size(), qsizetype(expected.size()));
    for (int r = 0; r < runs.size(); ++r) {
        // Three samples a second apart span (3 - 1) * 1000 = 2000 ms, so this checks that a run's
        // times are those of its first and last samples and not of the stop.
        QCOMPARE(runs.at(r).lastMs - runs.at(r).firstMs, (expected.at(r) - 1) * 1000);
        // Stops and runs pair up in order. The last run is still open unless a stop followed the
        // last sample, and an open run has no end to check.
        QCOMPARE(runs.at(r).end.has_value(), r < stopsAfter.size());
        if (!runs.at(r).end) continue;
        QCOMPARE(*runs.at(r).end, SamplingEnd::PortClosed);
        QCOMPARE(runs.at(r).endMs, runs.at(r).lastMs + 500);
        // What counts as sampled ends at the last sample, not at the stop 500 ms later.
        QVERIFY(history.Sampled(runs.at(r).lastMs));
        QVERIFY(!history.Sampled(runs.at(r).lastMs + 1));
    }
    QVERIFY(!history.Sampled(runs.last().lastMs + 1));
    QVERIFY(!history.Sampled(kStart - 1));
    // A second stop before a sample leaves the first's reason; a clear forgets them.
    history.Stop(runs.last().lastMs + 900, SamplingEnd::PortLost);
    history.Stop(runs.last().lastMs + 950, SamplingEnd::Stopped);
    // In the row with a stop after second 5 the last run was already ended by WithStops, so both
    // stops above change nothing. In the others it was still open, and the first of the two ends
    // it.
    QCOMPARE(*history.SamplingRuns().last().end,
             stopsAfter.contains(5) ? SamplingEnd::PortClosed : SamplingEnd::PortLost);
    history.Clear();
    QVERIFY(history.SamplingRuns().isEmpty());
}

// Thinning merges the older half but never across a stop, however short: no point falls while
// sampling stopped, and none mixes the values from either side.
void TestMonitorHistory::thinningKeepsStops()
{
    MonitorHistory history;
    const qint64 stopAt = kStart + 10 * 60 * 1000;
    const qint64 resumeAt = stopAt + 2000;
    // A sample every 200 ms, with one jump of 2000 ms. The stop time is a whole number of steps
    // from the start (600000 / 200 = 3000), so the comparison with stopAt hits it exactly; with
    // another step it could be missed and no stop made. The whole span is one hour, so the early
    // samples before the stop are thinned but do not drop out by age.
    for (qint64 at = kStart; at <= kStart + kHour; at += at == stopAt ? 2000 : 200) {
        MonitorSample sample;
        sample.msecsSinceEpoch = at;
        sample.values[Ch1] = at <= stopAt ? 20 : 30;
        history.Add(sample);
        if (at == stopAt) history.Stop(at + 100, SamplingEnd::Stopped);
    }
    QVERIFY(history.Size() <= MonitorHistory::MaxPoints);
    const QList<QList<QPointF>> runs = history.Runs(Ch1);
    QCOMPARE(runs.size(), 2);
    for (int r = 0; r < 2; ++r) {
        for (const QPointF &point : runs.at(r)) {
            // The values are constant on each side, so merging within a run leaves them at 20 or
            // 30, while a point made from both sides would lie in between.
            QCOMPARE(point.y(), r == 0 ? 20.0 : 30.0);
            QVERIFY(r == 0 ? point.x() <= stopAt : point.x() >= resumeAt);
        }
    }
}

void TestMonitorHistory::nearest_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("expected");  // ms after kStart
    QTest::newRow("before the first") << kStart - 5000 << qint64(0);
    QTest::newRow("nearer the earlier") << kStart + 1400 << qint64(1000);
    QTest::newRow("nearer the later") << kStart + 1600 << qint64(2000);
    QTest::newRow("halfway: the earlier") << kStart + 2500 << qint64(2000);
    QTest::newRow("after the last") << kStart + 99000 << qint64(4000);
}

void TestMonitorHistory::nearest()
{
    QFETCH(qint64, at);
    QFETCH(qint64, expected);
    QVERIFY(!MonitorHistory().Nearest(at));
    QVERIFY(!MonitorHistory().Oldest());
    QVERIFY(!MonitorHistory().Newest());
    const std::optional<MonitorSample> sample = Seconds({0, 1, 2, 3, 4}).Nearest(at);
    QVERIFY(sample);
    QCOMPARE(sample->msecsSinceEpoch - kStart, expected);
    // Each sample's value is its own second, so 2000 ms must come with the value 2: the time and
    // the value have to be from the same sample.
    QCOMPARE(sample->values[Ch1], std::optional<double>(expected / 1000));
}

void TestMonitorHistory::chartBreaksLinesAtGaps_data()
{
    QTest::addColumn<QList<double>>("ch1");
    QTest::addColumn<QList<int>>("expected");  // points of each run drawn
    QTest::newRow("no gap") << QList<double>{1, 2, 3, 4, 5, 6} << QList<int>{6};
    QTest::newRow("one gap") << QList<double>{1, 2, 3, NAN, 5, 6} << QList<int>{3, 2};
    QTest::newRow("gaps at the ends and a lone value")
        << QList<double>{NAN, 2, 3, NAN, 5, NAN, 7, 8} << QList<int>{2, 1, 2};
}

void TestMonitorHistory::chartBreaksLinesAtGaps()
{
    QFETCH(QList<double>, ch1);
    QFETCH(QList<int>, expected);
    chart_->Show(Seconds(ch1, ch1), false);
    QCOMPARE(DrawnRuns(*chart_, "CH1"), expected);
    QCOMPARE(DrawnRuns(*chart_, "CH2"), expected);
    QCOMPARE(DrawnRuns(*chart_, QStringLiteral("模块温度")), QList<int>());
}

void TestMonitorHistory::chartDrawsNoMoreThanThePlotShows_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("missEvery");
    // Every column holds several values, and so two points.
    QTest::newRow("1 s for 1 h") << 1000 << 0;
    QTest::newRow("0.2 s for 10 h, every other missed") << 200 << 2;
}

void TestMonitorHistory::chartDrawsNoMoreThanThePlotShows()
{
    QFETCH(int, intervalMs);
    QFETCH(int, missEvery);
    const Filled filled = Fill(intervalMs, intervalMs == 1000 ? kHour : 10 * kHour, missEvery);
    chart_->Show(filled.history, false);
    // The bound is taken from the plot's real width, not the window's 800 pixels, of which the
    // axis labels take a part.
    const int width = int(chart_->chart()->plotArea().width());
    for (const char *name : {"CH1", "CH2"}) {
        const QList<int> runs = DrawnRuns(*chart_, name);
        // The points are added up over all runs of the channel. With every other sample missed CH2
        // falls into very many short runs, and a limit kept for each run alone would not hold the
        // total down.
        const int points = std::accumulate(runs.cbegin(), runs.cend(), 0);
        QVERIFY2(
            points <= 2 * width,
            qPrintable(
                QStringLiteral("%1: %2 points on %3 pixels").arg(name).arg(points).arg(width)));
    }
}

void TestMonitorHistory::valueAxisFollowsTheValuesShown_data()
{
    QTest::addColumn<QList<double>>("ch1");
    QTest::addColumn<QList<double>>("module");
    QTest::addColumn<bool>("moduleShown");
    QTest::addColumn<double>("low");  // of the values shown
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("widest");  // a margin, not a range that flattens the lines
    QTest::newRow("a span") << QList<double>{24.2, 25, 26.1} << QList<double>{} << false << 24.2
                            << 26.1 << 4.0;
    // A single value has no span of its own, so the axis has to make room on both sides of it.
    // With no value at all the row expects a range around 20.
    QTest::newRow("one value") << QList<double>{-20.4} << QList<double>{} << false << -20.4 << -20.4
                               << 4.0;
    QTest::newRow("none") << QList<double>{NAN} << QList<double>{} << false << 20.0 << 20.0
                          << 100.0;
    // The hidden module temperature of 80 must not widen the axis; once it is shown, the axis has
    // to reach from below 25 to above 81.
    QTest::newRow("module hidden")
        << QList<double>{25, 26} << QList<double>{80, 81} << false << 25.0 << 26.0 << 4.0;
    QTest::newRow("module shown") << QList<double>{25, 26} << QList<double>{80, 81} << true << 25.0
                                  << 81.0 << 120.0;
}

void TestMonitorHistory::valueAxisFollowsTheValuesShown()
{
    QFETCH(QList<double>, ch1);
    QFETCH(QList<double>, module);
    QFETCH(bool, moduleShown);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, widest);
    chart_->Show(Seconds(ch1, {}, module), moduleShown);
    const QValueAxis *axis = ValueAxis(*chart_);
    const QString range = QStringLiteral("%1 .. %2").arg(axis->min()).arg(axis->max());
    // The limits must lie strictly outside the values, so that no line runs along the edge of the
    // plot.
    QVERIFY2(axis->min() < low && axis->max() > high && axis->max() - axis->min() <= widest,
             qPrintable(range));
}

void TestMonitorHistory::hoverText_data()
{
    QTest::addColumn<int>("second");  // the sample pointed at; -1: outside the plot
    QTest::addColumn<bool>("moduleShown");
    QTest::addColumn<QString>("expected");  // after the time
    QTest::newRow("both") << 1 << false << "  CH1 25.3℃  CH2 -20.0℃";
    QTest::newRow("CH2 without a value") << 2 << false << "  CH1 25.1℃  CH2 --";
    QTest::newRow("module temperature") << 3 << true << "  CH1 24.9℃  CH2 -19.5℃  模块温度 31.0℃";
    QTest::newRow("CH2 broken") << 4 << false << "  CH1 25.0℃  CH2 错误";
    QTest::newRow("outside the plot") << -1 << false << "";
}

void TestMonitorHistory::hoverText()
{
    QFETCH(int, second);
    QFETCH(bool, moduleShown);
    QFETCH(QString, expected);
    const MonitorHistory history =
        Seconds({25, 25.3, 25.1, 24.9, 25}, {-20, -20, NAN, -19.5, INFINITY}, {31, 31, 31, 31, 31});
    chart_->Show(history, moduleShown);
    // The pointer's place is worked out from the chart's geometry, so pending events are run
    // before it is read.
    QCoreApplication::processEvents();
    QChart *chart = chart_->chart();
    // The time goes from axis value to chart, to scene and to widget coordinates, where it is
    // rounded to a whole pixel. The half second in kStart keeps that rounding from changing the
    // second shown. The corner pixel stands for a pointer outside the plot.
    const QPoint at = second < 0 ? QPoint(1, 1)
                                 : chart_->mapFromScene(chart->mapToScene(
                                       chart->mapToPosition(QPointF(kStart + second * 1000, 25))));
    const QString time =
        QDateTime::fromMSecsSinceEpoch(kStart + second * 1000).toString("HH:mm:ss");
    QCOMPARE(chart_->HoverText(at), second < 0 ? QString() : time + expected);
}

void TestMonitorHistory::hoverOnlyWhereSampled_data()
{
    QTest::addColumn<double>("second");  // after kStart, where the pointer is
    QTest::addColumn<double>("shown");   // the sample shown; NAN: none
    QTest::newRow("the last before the stop") << 2.0 << 2.0;
    // The samples lie at 0, 1 and 2 s, then at 13, 14 and 15 s. 1.4 s is nearer to 1 s, while 7.5
    // s falls in the stop and must not borrow the values of either side.
    QTest::newRow("between two samples") << 1.4 << 1.0;
    QTest::newRow("while stopped") << 7.5 << double(NAN);
    QTest::newRow("the first after the stop") << 13.0 << 13.0;
    QTest::newRow("the newest") << 15.0 << 15.0;
    QTest::newRow("past the newest") << 20.0 << double(NAN);
}

// The chart draws the stop as a break, and hovering shows values only where they were sampled.
void TestMonitorHistory::hoverOnlyWhereSampled()
{
    QFETCH(double, second);
    QFETCH(double, shown);
    chart_->Show(WithStops(6, {2}), false);
    QCoreApplication::processEvents();
    QCOMPARE(DrawnRuns(*chart_, "CH1"), (QList<int>{3, 3}));
    QChart *chart = chart_->chart();
    const QPoint at = chart_->mapFromScene(
        chart->mapToScene(chart->mapToPosition(QPointF(kStart + second * 1000, 25))));
    const QString time =
        QDateTime::fromMSecsSinceEpoch(kStart + qint64(shown * 1000)).toString("HH:mm:ss");
    QCOMPARE(chart_->HoverText(at),
             std::isnan(shown) ? QString() : time + QString::fromUtf8("  CH1 25.0℃  CH2 --"));
}

void TestMonitorHistory::savePng_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("written");
    QTest::newRow("a folder that exists") << TestRoot() + "/chart.png" << true;
    // The missing folder has to make SavePng return false; the test then finds no image to read at
    // that path.
    QTest::newRow("no such folder") << TestRoot() + "/absent/chart.png" << false;
}

void TestMonitorHistory::savePng()
{
    QFETCH(QString, path);
    QFETCH(bool, written);
    chart_->Show(Seconds({25, 26, NAN, 27}), false);
    QCOMPARE(chart_->SavePng(path, QStringLiteral("KT84-V")), written);
    const QImage image(path, "PNG");
    QCOMPARE(image.isNull(), !written);
    if (!written) return;
    // The chart below a line for its title.
    QCOMPARE(image.width(), chart_->width() * chart_->devicePixelRatio());
    QVERIFY(image.height() > chart_->height() * chart_->devicePixelRatio());
}

void TestMonitorHistory::timeTicks_data()
{
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<qint64>("expectedMs");
    constexpr qint64 s = 1000;
    constexpr qint64 min = 60 * s;
    QTest::newRow("5 samples at 0.2 s") << qint64(800) << 8 << s / 5;
    QTest::newRow("3 s") << 3 * s << 8 << s / 2;
    // The expected step is the finest that keeps the span within maxTicks steps: 1 s would cut 10
    // s into 10, more than 8, while 2 s gives 5.
    QTest::newRow("10 s") << 10 * s << 8 << 2 * s;
    QTest::newRow("20 s") << 20 * s << 8 << 5 * s;
    QTest::newRow("the shortest axis, a minute") << min << 8 << 10 * s;
    QTest::newRow("90 s") << 90 * s << 8 << 15 * s;
    QTest::newRow("3 min") << 3 * min << 8 << 30 * s;
    QTest::newRow("5 min") << 5 * min << 8 << min;
    QTest::newRow("10 min") << 10 * min << 8 << 2 * min;
    QTest::newRow("30 min") << 30 * min << 8 << 5 * min;
    QTest::newRow("the hour kept") << kHour << 8 << 10 * min;
    QTest::newRow("a narrow plot") << min << 3 << 30 * s;
    // One hour still gives 10 steps for 8 ticks, but no longer step is expected, so the limit can
    // be exceeded here.
    QTest::newRow("longer than any step fits") << 10 * kHour << 8 << kHour;
}

void TestMonitorHistory::timeTicks()
{
    QFETCH(qint64, spanMs);
    QFETCH(int, maxTicks);
    QFETCH(qint64, expectedMs);
    QCOMPARE(TickSpacingMs(spanMs, maxTicks), expectedMs);
}

void TestMonitorHistory::timeAxisTicksAtRoundTimes()
{
    // Four and a half minutes from half past a second: ticks on whole half-minutes.
    QList<double> ch1(271, 25.0);
    // 271 samples span 270 s. kStart is 20.5 s past a whole minute, so four whole minutes fall
    // inside the span, and the four labels asked for below are there even if the step is a minute
    // and not half of one.
    chart_->Show(Seconds(ch1), false);
    auto *axis = qobject_cast<QCategoryAxis *>(chart_->chart()->axes(Qt::Horizontal).first());
    QVERIFY(axis);
    const QStringList labels = axis->categoriesLabels();
    QVERIFY2(labels.size() >= 4, qPrintable(labels.join(' ')));
    for (const QString &label : labels) {
        const QTime time = QTime::fromString(label, "HH:mm:ss");
        QVERIFY2(time.isValid() && time.second() % 30 == 0, qPrintable(labels.join(' ')));
    }
}

// Under a second the ticks fall on round tenths inside the span, and say them.
void TestMonitorHistory::shortSpansTickInsideThem()
{
    const QFontMetricsF metrics(chart_->font());
    // The span runs from .530 of one second to .330 of the next. Steps of 200 ms then fall at .6,
    // .8, .0 and .2, and the last two already belong to the next second.
    const qint64 x0 = kStart + 30;
    const qint64 x1 = x0 + 800;
    const QList<TimeTick> ticks = FittingTimeTicks(x0, x1, 800, metrics);
    QStringList texts;
    for (const TimeTick &tick : ticks) {
        texts << tick.text;
        QVERIFY(tick.msecsSinceEpoch >= x0 && tick.msecsSinceEpoch <= x1);
        // Ticks are multiples of the step on the clock, not steps counted from the start of the
        // span, which itself is not on a round time.
        QCOMPARE(tick.msecsSinceEpoch % 200, 0);
        QCOMPARE(tick.text, TickText(tick.msecsSinceEpoch, 200));
    }
    const auto clock = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss");
    };
    // kStart is half past a second.
    QCOMPARE(texts, (QStringList{clock(kStart) + ".6", clock(kStart) + ".8",
                                 clock(kStart + 500) + ".0", clock(kStart + 500) + ".2"}));
    // The window's axis, a minute at least, stays on whole seconds.
    for (const TimeTick &tick : FittingTimeTicks(x0, x0 + 60000, 600, metrics))
        QVERIFY2(!tick.text.contains('.'), qPrintable(tick.text));
}

// The chart is a widget, which needs a QApplication.
KT84V_TEST_MAIN(QApplication, TestMonitorHistory)
#include "tst_monitorhistory.moc"
