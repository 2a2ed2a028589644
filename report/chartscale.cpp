/*
 * Works out what a temperature chart shows of a MonitorHistory: the runs of the charted channels,
 * the time span, the ticks whose labels fit, and the value range. ShownTime's span goes on to
 * FittingTimeTicks, and the result of Extremes to ValueRange. No state is kept between calls.
 */
#include "report/chartscale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// The chart's texts, drawn by the window's and by the report's.
const char *const kContext = "ChartScale";

}  // namespace

QColor ChannelColour(MonitorChannel channel)
{
    // Indexed by the channel's enum value, as are the names below, so the order must follow
    // MonitorChannel.
    static const QColor colours[MonitorChannelCount] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c)};
    return colours[channel];
}

QString ChannelName(MonitorChannel channel)
{
    static const char *const names[MonitorChannelCount] = {
        QT_TRANSLATE_NOOP("ChartScale", "CH1"), QT_TRANSLATE_NOOP("ChartScale", "CH2"),
        QT_TRANSLATE_NOOP("ChartScale", "模块温度")};
    return QCoreApplication::translate(kContext, names[channel]);
}

QString TimeAxisTitle()
{
    return QCoreApplication::translate(kContext, QT_TRANSLATE_NOOP("ChartScale", "时间"));
}

QString ValueAxisTitle()
{
    return QCoreApplication::translate(kContext, QT_TRANSLATE_NOOP("ChartScale", "温度(℃)"));
}

QList<MonitorChannel> ShownChannels(bool moduleTemperature)
{
    if (moduleTemperature) return {Ch1, Ch2, ModuleTemperature};
    return {Ch1, Ch2};
}

ChannelRuns ShownRuns(const MonitorHistory &history, bool moduleTemperature)
{
    ChannelRuns runs;
    for (const MonitorChannel channel : ShownChannels(moduleTemperature))
        runs[channel] = history.Runs(channel);
    return runs;
}

std::pair<qint64, qint64> ShownTime(const MonitorHistory &history, qint64 nowMs, qint64 minSpanMs)
{
    const std::optional<MonitorSample> oldest = history.Oldest();
    const qint64 newest = oldest ? history.Newest()->msecsSinceEpoch : nowMs;
    // A short history is extended to the right: samples from 10000 to 15000 with a minimum of
    // 60000 show 10000 to 70000.
    const qint64 x0 = oldest ? oldest->msecsSinceEpoch : newest - minSpanMs;
    return {x0, std::max(newest, x0 + minSpanMs)};
}

qint64 TickSpacingMs(qint64 spanMs, int maxTicks)
{
    constexpr qint64 s = 1000;
    constexpr qint64 min = 60 * s;
    static const qint64 steps[] = {s / 5,   s / 2,    s,        2 * s,    5 * s,
                                   10 * s,  15 * s,   30 * s,   min,      2 * min,
                                   5 * min, 10 * min, 15 * min, 30 * min, 60 * min};
    for (const qint64 step : steps) {
        // For 60000 ms and 6 ticks, a step of 5 s covers only 30000; 10 s covers 60000 and is
        // taken.
        if (spanMs <= step * maxTicks) return step;
    }
    return std::end(steps)[-1];
}

QList<qint64> TimeTicks(qint64 x0, qint64 x1, qint64 step)
{
    // Rounding up happens in local time, then the offset is taken off again: from 12:00:03 with a
    // step of 10 s the first tick is 12:00:10. The offset at x0 serves the whole axis.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(x0).offsetFromUtc() * qint64(1000);
    QList<qint64> ticks;
    for (qint64 tick = ((x0 + offset + step - 1) / step) * step - offset; tick <= x1; tick += step)
        ticks << tick;
    return ticks;
}

QList<TimeTick> FittingTimeTicks(qint64 x0, qint64 x1, double plotWidth,
                                 const QFontMetricsF &metrics)
{
    const auto stepFor = [&](qint64 stepMs) {
        const double labelWidth = metrics.horizontalAdvance(TickText(0, stepMs));
        // Each label is allowed twice its width: a plot 400 wide with labels of 40 gets at most 5
        // ticks.
        return TickSpacingMs(x1 - x0, std::max(2, int(plotWidth / (2 * labelWidth))));
    };
    // Tenths widen the labels, and so may call for a longer step.
    qint64 step = stepFor(1000);
    if (step < 1000) step = stepFor(step);
    QList<TimeTick> ticks;
    for (const qint64 tick : TimeTicks(x0, x1, step)) ticks.append({tick, TickText(tick, step)});
    return ticks;
}

QString TickText(qint64 msecsSinceEpoch, qint64 stepMs)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    if (stepMs >= 1000) return time.toString(QStringLiteral("HH:mm:ss"));
    return time.toString(QStringLiteral("HH:mm:ss.")) + QString::number(time.time().msec() / 100);
}

std::pair<double, double> Extremes(const ChannelRuns &runs)
{
    double low = std::numeric_limits<double>::infinity();
    // Starting inverted leaves low > high when there is no point, which ValueRange takes as empty.
    double high = -low;
    for (const QList<QList<QPointF>> &channel : runs) {
        for (const QList<QPointF> &run : channel) {
            for (const QPointF &point : run) {
                low = std::min(low, point.y());
                high = std::max(high, point.y());
            }
        }
    }
    return {low, high};
}

std::pair<double, double> ValueRange(std::pair<double, double> extremes)
{
    const auto [low, high] = extremes;
    if (low > high) return {0.0, 50.0};
    // The floor of 0.5 gives a flat line some height: 20 to 20 becomes 19.5 to 20.5, while 20 to
    // 30 becomes 19 to 31.
    const double margin = std::max((high - low) * 0.1, 0.5);
    return {low - margin, high + margin};
}
