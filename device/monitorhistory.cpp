#include "device/monitorhistory.h"

#include <algorithm>

namespace {

// Whether two samples lack a value in the same channels, so that merging them moves no edge of
// a run.
bool SameGaps(const MonitorSample &a, const MonitorSample &b)
{
    for (int channel = 0; channel < MonitorChannelCount; ++channel) {
        if (a.values[channel].has_value() != b.values[channel].has_value()) return false;
    }
    return true;
}

// A pair becomes its mean, not one of its extremes: temperatures move slowly, so the mean is
// what the sensor read over the pair's time, while keeping one value of each pair turns noise
// into a saw-tooth as the resolution halves again and again. The extremes themselves are in
// Stats. A channel that lacks a value in either sample lacks it in the pair: a gap only ever
// widens, so two runs never join and no value is made up; a broken sensor in either is the pair's.
MonitorSample Merged(const MonitorSample &a, const MonitorSample &b)
{
    MonitorSample merged;
    merged.msecsSinceEpoch = a.msecsSinceEpoch + (b.msecsSinceEpoch - a.msecsSinceEpoch) / 2;
    for (int channel = 0; channel < MonitorChannelCount; ++channel) {
        if (a.values[channel] && b.values[channel])
            merged.values[channel] = (*a.values[channel] + *b.values[channel]) / 2;
        else merged.sensorOpen[channel] = a.sensorOpen[channel] || b.sensorOpen[channel];
    }
    return merged;
}

}  // namespace

void MonitorHistory::Add(const MonitorSample &sample)
{
    for (int channel = 0; channel < MonitorChannelCount; ++channel) {
        if (!sample.values[channel]) continue;
        const double value = *sample.values[channel];
        ChannelStats &stats = stats_[channel];
        ++stats.count;
        stats.min = stats.count == 1 ? value : std::min(stats.min, value);
        stats.max = stats.count == 1 ? value : std::max(stats.max, value);
        stats.mean += (value - stats.mean) / stats.count;
    }
    if (runs_.isEmpty() || runs_.last().end)
        runs_.append({sample.msecsSinceEpoch, sample.msecsSinceEpoch, std::nullopt, 0});
    runs_.last().lastMs = sample.msecsSinceEpoch;
    samples_.append(sample);
    const qint64 oldest = sample.msecsSinceEpoch - KeptMs;
    samples_.erase(samples_.cbegin(),
                   std::find_if(samples_.cbegin(), samples_.cend(), [oldest](const auto &kept) {
                       return kept.msecsSinceEpoch >= oldest;
                   }));
    // Only a line that misses many answers leaves too few pairs without an edge of a run
    // between them; then the oldest runs lose their ends to keep memory bounded.
    if (Size() > MaxPoints) Thin(false);
    if (Size() > MaxPoints) Thin(true);
}

void MonitorHistory::Stop(qint64 msecsSinceEpoch, SamplingEnd why)
{
    // A stop before the first sample since the last one leaves the gap as it was.
    if (runs_.isEmpty() || runs_.last().end) return;
    runs_.last().end = why;
    runs_.last().endMs = msecsSinceEpoch;
}

bool MonitorHistory::Sampled(qint64 msecsSinceEpoch) const
{
    const auto run =
        std::lower_bound(runs_.cbegin(), runs_.cend(), msecsSinceEpoch,
                         [](const SamplingRun &r, qint64 ms) { return r.lastMs < ms; });
    return run != runs_.cend() && run->firstMs <= msecsSinceEpoch;
}

// Merging keeps a sample within its run, so the run that holds a is the one that ends first at
// or after it.
bool MonitorHistory::StoppedBetween(const MonitorSample &a, const MonitorSample &b) const
{
    const auto run =
        std::lower_bound(runs_.cbegin(), runs_.cend(), a.msecsSinceEpoch,
                         [](const SamplingRun &r, qint64 ms) { return r.lastMs < ms; });
    return run != runs_.cend() && run->end && run->lastMs < b.msecsSinceEpoch;
}

void MonitorHistory::Clear()
{
    samples_.clear();
    runs_.clear();
    std::fill(std::begin(stats_), std::end(stats_), ChannelStats());
}

ChannelStats MonitorHistory::Stats(MonitorChannel channel) const
{
    return stats_[channel];
}

// Merges neighbours pairwise in the older half, so that the recent past keeps its detail, but
// only neighbours closer than minSpacingMs: merging coarse points again and again would leave
// the oldest minutes a few blocks. MaxPoints / 2 points within the hour always hold a closer
// pair, so a pass acrossGaps makes room unless sampling stopped between nearly every two (a
// pair is never merged across a stop, which would join two runs); it merges, oldest first, only
// until a quarter of the points is free, so that it does not run again at every sample.
void MonitorHistory::Thin(bool acrossGaps)
{
    constexpr qint64 minSpacingMs = 3 * KeptMs / MaxPoints;
    const int end = Size() / 2;
    int merges = acrossGaps ? Size() - MaxPoints * 3 / 4 : end;  // end: no limit
    int kept = 0;
    for (int i = 0; i < end; ++i) {
        const bool merge =
            merges > 0 && i + 1 < end &&
            samples_.at(i + 1).msecsSinceEpoch - samples_.at(i).msecsSinceEpoch < minSpacingMs &&
            (acrossGaps || SameGaps(samples_.at(i), samples_.at(i + 1))) &&
            !StoppedBetween(samples_.at(i), samples_.at(i + 1));
        samples_[kept++] = merge ? Merged(samples_.at(i), samples_.at(i + 1)) : samples_.at(i);
        if (merge) {
            ++i;
            --merges;
        }
    }
    samples_.remove(kept, end - kept);
}

QList<QList<QPointF>> MonitorHistory::Runs(MonitorChannel channel) const
{
    QList<QList<QPointF>> runs;
    bool inRun = false;
    for (int i = 0; i < Size(); ++i) {
        const MonitorSample &sample = samples_.at(i);
        const std::optional<double> &value = sample.values[channel];
        if (!value) {
            inRun = false;
            continue;
        }
        if (!inRun || StoppedBetween(samples_.at(i - 1), sample)) runs.append(QList<QPointF>());
        inRun = true;
        runs.last().append(QPointF(double(sample.msecsSinceEpoch), *value));
    }
    return runs;
}

std::optional<MonitorSample> MonitorHistory::Nearest(qint64 msecsSinceEpoch) const
{
    if (samples_.isEmpty()) return std::nullopt;
    const auto after = std::lower_bound(
        samples_.cbegin(), samples_.cend(), msecsSinceEpoch,
        [](const MonitorSample &sample, qint64 ms) { return sample.msecsSinceEpoch < ms; });
    if (after == samples_.cend()) return samples_.last();
    if (after == samples_.cbegin()) return *after;
    const auto before = after - 1;
    return msecsSinceEpoch - before->msecsSinceEpoch <= after->msecsSinceEpoch - msecsSinceEpoch
               ? *before
               : *after;
}

std::optional<MonitorSample> MonitorHistory::Oldest() const
{
    if (samples_.isEmpty()) return std::nullopt;
    return samples_.first();
}

std::optional<MonitorSample> MonitorHistory::Newest() const
{
    if (samples_.isEmpty()) return std::nullopt;
    return samples_.last();
}

int MonitorHistory::Size() const
{
    return int(samples_.size());
}

void SetReading(MonitorSample &sample, MonitorChannel channel, quint16 raw)
{
    const qint16 tenths = qint16(raw);
    sample.sensorOpen[channel] = IsSensorFault(tenths);
    if (sample.sensorOpen[channel]) sample.values[channel].reset();
    else sample.values[channel] = tenths / 10.0;
}

const MonitorRead &ChannelsRead()
{
    static const MonitorRead read = {{Reg::Ch1Temp, 2}, {Ch1, Ch2}};
    return read;
}

const MonitorRead &ModuleTemperatureRead()
{
    static const MonitorRead read = {{Reg::ModuleTemp, 1}, {ModuleTemperature}};
    return read;
}
