#pragma once
// What the monitor window's chart and the report's chart share, so that the report shows the
// monitored period as the window does: each channel's colour, the time shown, where the time
// axis's ticks fall, and the temperatures the value axis spans.

#include <QColor>
#include <QList>
#include <QPointF>
#include <utility>

#include "device/monitorhistory.h"

QColor ChannelColour(MonitorChannel channel);

// The time shown, in ms since the epoch: from the oldest sample kept to the newest, and never
// less than a minute, so that the first samples are not spread across the whole plot. With no
// sample, the minute up to nowMs.
std::pair<qint64, qint64> ShownTime(const MonitorHistory &history, qint64 nowMs);

// The time between the time axis's ticks: the shortest round step (5 s ... 1 h) that puts no more
// than maxTicks on spanMs; the longest when none does.
qint64 TickSpacingMs(qint64 spanMs, int maxTicks);
// The ticks from x0 to x1 at round local clock times, step apart.
QList<qint64> TimeTicks(qint64 x0, qint64 x1, qint64 step);

// The lowest and highest value of the runs; none (an empty range, low > high) when they hold no
// point.
std::pair<double, double> Extremes(const QList<QList<QPointF>> &runs);
// The temperatures the value axis spans for those extremes: a margin around them, or a room's
// temperatures when there is nothing to show.
std::pair<double, double> ValueRange(std::pair<double, double> extremes);
