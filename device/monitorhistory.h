#pragma once
// What the monitor window has sampled: the last hour of each channel for the chart, thinned so
// that memory and drawing stay bounded at any interval, and statistics over every sample since
// the last clear.

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

#include "device/registermap.h"

// The channels the monitor samples.
enum MonitorChannel { Ch1 = 0, Ch2 = 1, ModuleTemperature = 2, MonitorChannelCount = 3 };

// One sample: a value in degrees per channel; none for a channel not asked, a broken sensor
// or a missed answer.
struct MonitorSample {
    qint64 msecsSinceEpoch = 0;
    std::optional<double> values[MonitorChannelCount];
    bool sensorOpen[MonitorChannelCount] = {};  // a channel without a value for that reason
};

// Sets the channel's value from its temperature register (tenths of a degree): none, and
// sensorOpen, for the sensor fault.
void SetReading(MonitorSample &sample, MonitorChannel channel, quint16 raw);

// A read of a sample: its registers, a channel each, in order.
struct MonitorRead {
    ReadBlock block;
    QList<MonitorChannel> channels;
};
// Both channels in one request, and the module temperature when it is sampled too.
const MonitorRead &ChannelsRead();
const MonitorRead &ModuleTemperatureRead();

// Why sampling stopped: the monitor stopped, its port closed, its port gone away.
enum class SamplingEnd { Stopped, PortClosed, PortLost };

// A stretch of sampling without a stop: its first and last sample, and, once it has ended,
// when and why.
struct SamplingRun {
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    std::optional<SamplingEnd> end;  // none while it goes on
    qint64 endMs = 0;
};

struct ChannelStats {
    int count = 0;  // samples with a value
    double min = 0;
    double max = 0;
    double mean = 0;
};

class MonitorHistory
{
public:
    // How far back the chart reaches from the newest sample.
    static constexpr qint64 KeptMs = 60 * 60 * 1000;
    // At most this many points are kept per channel; older ones are thinned to make room.
    static constexpr int MaxPoints = 4000;

    void Add(const MonitorSample &sample);
    // Sampling stopped at msecsSinceEpoch; the next sample starts a run of its own, and nothing
    // joins the two.
    void Stop(qint64 msecsSinceEpoch, SamplingEnd why);
    void Clear();

    // Every run since the last clear, not only those kept, oldest first.
    const QList<SamplingRun> &SamplingRuns() const { return runs_; }
    // Whether sampling ran at msecsSinceEpoch: within a run, from its first sample to its last.
    bool Sampled(qint64 msecsSinceEpoch) const;

    // Over every sample since the last clear, not only those kept.
    ChannelStats Stats(MonitorChannel channel) const;

    // The kept points of a channel as runs without a gap (x: ms since the epoch, y: degrees),
    // oldest first; a sample without a value ends a run, and so does a stop.
    QList<QList<QPointF>> Runs(MonitorChannel channel) const;

    // The sample nearest in time to msecsSinceEpoch among those kept; none when none is kept.
    std::optional<MonitorSample> Nearest(qint64 msecsSinceEpoch) const;
    // The oldest and the newest sample kept (the newest is the last one added); none when none
    // is kept.
    std::optional<MonitorSample> Oldest() const;
    std::optional<MonitorSample> Newest() const;

    int Size() const;  // samples kept

private:
    void Thin(bool acrossGaps);
    // Whether sampling stopped between two kept samples, a before b.
    bool StoppedBetween(const MonitorSample &a, const MonitorSample &b) const;

    QList<MonitorSample> samples_;  // oldest first
    ChannelStats stats_[MonitorChannelCount];
    QList<SamplingRun> runs_;  // oldest first
};
