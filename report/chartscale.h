#pragma once
// What the monitor window's chart and the report's chart share, so that the report shows the
// monitored period as the window does: each channel's colour, the time shown, where the time
// axis's ticks fall, and the temperatures the value axis spans.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <array>
#include <utility>

#include "device/monitorhistory.h"

QColor ChannelColour(MonitorChannel channel);
// The channel's name in the legend, and the axes' titles, in the window's language.
QString ChannelName(MonitorChannel channel);
QString TimeAxisTitle();
QString ValueAxisTitle();

// The channels charted: both, and the module temperature when it is sampled.
QList<MonitorChannel> ShownChannels(bool moduleTemperature);
// The runs of each channel charted (MonitorHistory::Runs); none for one that is not.
using ChannelRuns = std::array<QList<QList<QPointF>>, MonitorChannelCount>;
ChannelRuns ShownRuns(const MonitorHistory &history, bool moduleTemperature);

// The time shown, in ms since the epoch: from the oldest sample kept to the newest, and never
// less than a minute, so that the first samples are not spread across the whole plot. With no
// sample, the minute up to nowMs.
std::pair<qint64, qint64> ShownTime(const MonitorHistory &history, qint64 nowMs);

// The time between the time axis's ticks: the shortest round step (5 s ... 1 h) that puts no more
// than maxTicks on spanMs; the longest when none does.
qint64 TickSpacingMs(qint64 spanMs, int maxTicks);
// The ticks from x0 to x1 at round local clock times, step apart.
QList<qint64> TimeTicks(qint64 x0, qint64 x1, qint64 step);
// The ticks of a time axis plotWidth wide whose labels (TickText) are labelWidth wide: at most one
// a label's width apart from the next.
QList<qint64> FittingTimeTicks(qint64 x0, qint64 x1, double plotWidth, double labelWidth);
// A tick's label, and one as wide as any.
QString TickText(qint64 msecsSinceEpoch);
const QString WidestTickText = QStringLiteral("00:00:00");

// The lowest and highest value of the runs; none (an empty range, low > high) when they hold no
// point.
std::pair<double, double> Extremes(const ChannelRuns &runs);
// The temperatures the value axis spans for those extremes: a margin around them, or a room's
// temperatures when there is nothing to show.
std::pair<double, double> ValueRange(std::pair<double, double> extremes);
