#pragma once
// What the monitor window's chart and the report's chart share, so that the report shows the
// monitored period as the window does: each channel's colour, the time shown, where the time
// axis's ticks fall, and the temperatures the value axis spans.

#include <QColor>
#include <QFontMetricsF>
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
// less than minSpanMs. With no sample, the span up to nowMs.
std::pair<qint64, qint64> ShownTime(const MonitorHistory &history, qint64 nowMs, qint64 minSpanMs);
// The window's chart spans a minute at least, so that its first samples are not spread across the
// whole plot; the report's is drawn once, from the first sample to the last, and a lone sample
// has the shortest interval.
constexpr qint64 WindowMinSpanMs = 60 * 1000;
constexpr qint64 ReportMinSpanMs = 200;

// The time between the time axis's ticks: the shortest round step (0.2 s ... 1 h) that puts no
// more than maxTicks on spanMs; the longest when none does.
qint64 TickSpacingMs(qint64 spanMs, int maxTicks);
// The ticks from x0 to x1 at round local clock times, step apart.
QList<qint64> TimeTicks(qint64 x0, qint64 x1, qint64 step);
struct TimeTick {
    qint64 msecsSinceEpoch;
    QString text;
};
// The ticks of a time axis plotWidth wide with their labels in metrics' font: at most one a
// label's width apart from the next.
QList<TimeTick> FittingTimeTicks(qint64 x0, qint64 x1, double plotWidth,
                                 const QFontMetricsF &metrics);
// A clock time as the axis and the hover show it; with tenths when the ticks are less than a
// second apart.
QString TickText(qint64 msecsSinceEpoch, qint64 stepMs = 1000);

// The lowest and highest value of the runs; none (an empty range, low > high) when they hold no
// point.
std::pair<double, double> Extremes(const ChannelRuns &runs);
// The temperatures the value axis spans for those extremes: a margin around them, or a room's
// temperatures when there is nothing to show.
std::pair<double, double> ValueRange(std::pair<double, double> extremes);
