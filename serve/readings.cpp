/*
 * Counts how requests end and how long they take, and holds the plant's readings for other
 * threads. The lines are laid out once from the configuration; after that Update changes them
 * under the lock.
 */
#include "serve/readings.h"

const char *OutcomeLabel(RequestOutcome outcome)
{
    // In the order of RequestOutcome, whose value is the index.
    static const char *const labels[RequestOutcomeCount] = {"ok", "no_answer", "bad_answer",
                                                            "exception", "port_lost"};
    return labels[int(outcome)];
}

std::optional<RequestOutcome> CountedOutcome(Outcome outcome)
{
    switch (outcome) {
        case Outcome::Ok:
            return RequestOutcome::Ok;
        case Outcome::NoAnswer:
            return RequestOutcome::NoAnswer;
        case Outcome::Exception:
            return RequestOutcome::Exception;
        case Outcome::PortLost:
            return RequestOutcome::PortLost;
        // Something arrived in each of these cases, but no usable answer.
        case Outcome::Damaged:
        case Outcome::WrongStation:
        case Outcome::Malformed:
        case Outcome::SecondAnswer:
            return RequestOutcome::BadAnswer;
        case Outcome::Stopped:
            break;
    }
    return std::nullopt;
}

void DurationHistogram::Add(double seconds)
{
    for (size_t i = 0; i < DurationBuckets.size(); ++i) {
        // Buckets are cumulative: 0.03 s counts in the six from 0.05 up, and 3 s only in count and
        // sum.
        if (seconds <= DurationBuckets[i]) ++buckets[i];
    }
    ++count;
    sum += seconds;
}

PlantReadings::PlantReadings(const ServeConfig &config)
{
    for (const LineConfig &line : config.lines) {
        LineReading reading;
        reading.name = line.name;
        for (const StationConfig &station : line.stations) {
            StationReading s;
            s.address = station.address;
            s.name = station.name;
            reading.stations.append(s);
        }
        lines_.append(reading);
    }
}

void PlantReadings::Update(int line, const std::function<void(LineReading &)> &change)
{
    std::lock_guard<std::mutex> hold(lock_);
    change(lines_[line]);
}
