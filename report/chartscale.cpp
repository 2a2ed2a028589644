#include "report/chartscale.h"

#include <QDateTime>
#include <algorithm>
#include <iterator>
#include <limits>

namespace {

constexpr qint64 kMinSpanMs = 60 * 1000;

}  // namespace

QColor ChannelColour(MonitorChannel channel)
{
    static const QColor colours[MonitorChannelCount] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c)};
    return colours[channel];
}

std::pair<qint64, qint64> ShownTime(const MonitorHistory &history, qint64 nowMs)
{
    const std::optional<MonitorSample> oldest = history.Oldest();
    const qint64 newest = oldest ? history.Newest()->msecsSinceEpoch : nowMs;
    const qint64 x0 = oldest ? oldest->msecsSinceEpoch : newest - kMinSpanMs;
    return {x0, std::max(newest, x0 + kMinSpanMs)};
}

qint64 TickSpacingMs(qint64 spanMs, int maxTicks)
{
    constexpr qint64 s = 1000;
    constexpr qint64 min = 60 * s;
    static const qint64 steps[] = {5 * s,   10 * s,   15 * s,   30 * s,   min,     2 * min,
                                   5 * min, 10 * min, 15 * min, 30 * min, 60 * min};
    for (const qint64 step : steps) {
        if (spanMs <= step * maxTicks) return step;
    }
    return std::end(steps)[-1];
}

QList<qint64> TimeTicks(qint64 x0, qint64 x1, qint64 step)
{
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(x0).offsetFromUtc() * qint64(1000);
    QList<qint64> ticks;
    for (qint64 tick = ((x0 + offset + step - 1) / step) * step - offset; tick <= x1; tick += step)
        ticks << tick;
    return ticks;
}

std::pair<double, double> Extremes(const QList<QList<QPointF>> &runs)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const QList<QPointF> &run : runs) {
        for (const QPointF &point : run) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
    }
    return {low, high};
}

std::pair<double, double> ValueRange(std::pair<double, double> extremes)
{
    const auto [low, high] = extremes;
    if (low > high) return {0.0, 50.0};
    const double margin = std::max((high - low) * 0.1, 0.5);
    return {low - margin, high + margin};
}
