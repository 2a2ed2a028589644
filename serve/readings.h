#pragma once
// What the pollers know of the plant, for the outputs to read: one record per line, each written
// by its line's poller and read whole by whoever serves it, under one lock.

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "master/transaction.h"
#include "serve/serveconfig.h"

// How a request on a line ended, as the metrics count it.
enum class RequestOutcome { Ok, NoAnswer, BadAnswer, Exception, PortLost };
constexpr int RequestOutcomeCount = 5;
// Its label: ok, no_answer, bad_answer, exception, port_lost.
const char *OutcomeLabel(RequestOutcome outcome);
// Nothing for a request that a stop ended: it neither answered nor failed.
std::optional<RequestOutcome> CountedOutcome(Outcome outcome);

// Upper bounds of the request durations' histogram, in seconds: from a fast line's answer to the
// longest time-out a device server's line waits.
inline constexpr std::array<double, 8> DurationBuckets = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2};

struct DurationHistogram {
    std::array<quint64, DurationBuckets.size()> buckets{};  // each counts those up to its bound
    quint64 count = 0;
    double sum = 0;
    void Add(double seconds);
};

struct StationReading {
    int address = 0;
    QString name;               // name.N, or empty
    bool up = false;            // its latest sample was answered
    std::optional<quint16> id;  // its random ID, read at first contact
    qint16 ch1 = 0;             // the latest sample's registers, in tenths or SensorFault
    qint16 ch2 = 0;
    qint16 moduleTemp = 0;
    qint64 sampledAtMs = 0;  // when the latest sample was taken (ms since the epoch); 0: none
};

struct LineReading {
    QString name;
    bool up = false;  // its port is open
    std::array<quint64, RequestOutcomeCount> requests{};
    DurationHistogram durations;
    QList<StationReading> stations;
};

class PlantReadings
{
public:
    // A line for each of config's, each station down and unsampled.
    explicit PlantReadings(const ServeConfig &config);

    // Changes line's record; change runs under the lock, so it must be short.
    void Update(int line, const std::function<void(LineReading &)> &change);
    // What look makes of the readings, which it sees under the lock: so it must be short, and keep
    // no copy of them (their texts and lists would be shared with the pollers' threads).
    template <typename Look>
    auto Read(Look look) const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return look(std::as_const(lines_));
    }

private:
    mutable std::mutex lock_;
    QList<LineReading> lines_;
};
