/*
 * Writes the poller's state as Prometheus text. MetricsText takes the lines' readings through
 * Temperatures, Stations and Lines in turn, each adding whole metric families to one Exposition;
 * MqttMetricsText does the same for the broker's figures in a text of its own. A family is
 * announced first and its samples follow directly. Temperature series exist only for stations that
 * are up with a known ID, while the up series covers every configured station.
 */
#include "serve/metrics.h"

#include "device/registermap.h"
#include "device/responses.h"

namespace {

// A label's value with the backslash, the double quote and the line feed escaped.
QString Escaped(QString value)
{
    // The backslash goes first; later it would double the ones the other two steps put in. a"b
    // becomes a\"b.
    return value.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Gathers the text in the order of the calls and checks nothing: Family has to come right before
// the samples of its name, as the format wants a family's lines together.
class Exposition
{
public:
    void Family(const char *name, const char *type, const char *help)
    {
        text_ += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                     .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
    }
    // labels: name and value in turn.
    void Sample(const QString &name, const QStringList &labels, const QString &value)
    {
        text_ += name;
        if (!labels.isEmpty()) {
            QStringList pairs;
            // {"line", "A", "station", "3"} gives {line="A",station="3"}. A last name without a
            // value is left out.
            for (int i = 0; i + 1 < labels.size(); i += 2)
                pairs << QStringLiteral("%1=\"%2\"").arg(labels.at(i), Escaped(labels.at(i + 1)));
            text_ += QLatin1Char('{') + pairs.join(QLatin1Char(',')) + QLatin1Char('}');
        }
        text_ += QLatin1Char(' ') + value + QLatin1Char('\n');
    }
    QByteArray Text() const { return text_.toUtf8(); }

private:
    QString text_;
};

QString Number(double value)
{
    // Fifteen digits give a bucket bound of 0.1 back as 0.1; seventeen would show the rounding of
    // its binary form.
    return QString::number(value, 'g', 15);
}
QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QStringList StationLabels(const LineReading &line, const StationReading &s)
{
    // Neither the ID nor the name is in here, so these series go on unbroken when a module is
    // replaced.
    return {QStringLiteral("line"), line.name, QStringLiteral("station"),
            QString::number(s.address)};
}
// A module's series: its line, station and ID, and its name where the file gives one.
QStringList ModuleLabels(const LineReading &line, const StationReading &s)
{
    QStringList labels = StationLabels(line, s);
    // The ID must be known: an empty one may not be read here. ForSampled lets only such stations
    // through.
    labels << QStringLiteral("id") << QString::number(*s.id);
    if (!s.name.isEmpty()) labels << QStringLiteral("module") << s.name;
    return labels;
}

// The stations whose temperatures count: answering, with their ID known.
template <typename Each>
void ForSampled(const QList<LineReading> &lines, Each each)
{
    for (const LineReading &line : lines) {
        for (const StationReading &s : line.stations) {
            // A time of 0 means no sample yet. An ID is stored at contact, shortly before the
            // first temperatures, so the ID alone does not prove that there are any.
            if (s.up && s.id && s.sampledAtMs > 0) each(line, s);
        }
    }
}

void Temperatures(Exposition &out, const QList<LineReading> &lines)
{
    // Each family walks over all the stations again, since one walk that wrote all three would mix
    // their lines.
    out.Family("kt84v_temperature_celsius", "gauge",
               "A channel's temperature; absent while its sensor is broken.");
    ForSampled(lines, [&](const LineReading &line, const StationReading &s) {
        for (const auto &[channel, tenths] : {std::pair{"ch1", s.ch1}, std::pair{"ch2", s.ch2}}) {
            // The reading of a broken sensor is a marker, not a temperature, and would spoil
            // graphs and averages. The fault family below tells of it instead.
            if (IsSensorFault(tenths)) continue;
            // The readings are in tenths: 253 stands for 25.3 degrees.
            out.Sample(QStringLiteral("kt84v_temperature_celsius"),
                       ModuleLabels(line, s) << QStringLiteral("channel") << channel,
                       DegreesText(tenths / 10.0));
        }
    });
    out.Family("kt84v_sensor_fault", "gauge",
               "1 while a channel's sensor, or the module's own, is open or faulty.");
    ForSampled(lines, [&](const LineReading &line, const StationReading &s) {
        // Every channel gets a line here, 0 when it is sound, so an alert can tell a good sensor
        // from a station that is not answering.
        for (const auto &[channel, tenths] : {std::pair{"ch1", s.ch1}, std::pair{"ch2", s.ch2},
                                              std::pair{"module", s.moduleTemp}}) {
            out.Sample(QStringLiteral("kt84v_sensor_fault"),
                       ModuleLabels(line, s) << QStringLiteral("channel") << channel,
                       Flag(IsSensorFault(tenths)));
        }
    });
    out.Family("kt84v_module_temperature_celsius", "gauge",
               "The module's own temperature; absent while its sensor is faulty.");
    ForSampled(lines, [&](const LineReading &line, const StationReading &s) {
        if (!IsSensorFault(s.moduleTemp))
            out.Sample(QStringLiteral("kt84v_module_temperature_celsius"), ModuleLabels(line, s),
                       DegreesText(s.moduleTemp / 10.0));
    });
}

void Stations(Exposition &out, const QList<LineReading> &lines)
{
    out.Family("kt84v_up", "gauge", "1 while the station answers its samples.");
    for (const LineReading &line : lines) {
        // Covers stations that have never answered too, which is why it carries no ID: they have
        // none yet.
        for (const StationReading &s : line.stations)
            out.Sample(QStringLiteral("kt84v_up"), StationLabels(line, s), Flag(s.up));
    }
    out.Family("kt84v_sample_timestamp_seconds", "gauge",
               "When the station's latest sample was taken, in seconds since the epoch.");
    for (const LineReading &line : lines) {
        for (const StationReading &s : line.stations) {
            // A station that has gone down keeps its last time, so the age of its data can still
            // be worked out; one never sampled has no line, not a date in 1970.
            if (s.sampledAtMs > 0)
                out.Sample(QStringLiteral("kt84v_sample_timestamp_seconds"), StationLabels(line, s),
                           QString::number(s.sampledAtMs / 1000.0, 'f', 3));
        }
    }
}

void Lines(Exposition &out, const QList<LineReading> &lines)
{
    out.Family("kt84v_requests_total", "counter", "Requests sent on the line, by how they ended.");
    for (const LineReading &line : lines) {
        // Outcomes that have not occurred are written as 0, so their series exist from the start
        // and a first failure shows as a rise.
        for (int i = 0; i < RequestOutcomeCount; ++i) {
            out.Sample(QStringLiteral("kt84v_requests_total"),
                       {QStringLiteral("line"), line.name, QStringLiteral("outcome"),
                        QLatin1String(OutcomeLabel(RequestOutcome(i)))},
                       QString::number(line.requests[i]));
        }
    }
    out.Family("kt84v_request_duration_seconds", "histogram",
               "How long a request took, from its turn on the line to its end.");
    for (const LineReading &line : lines) {
        const DurationHistogram &h = line.durations;
        const QStringList labels = {QStringLiteral("line"), line.name};
        // The counts are written as they stand, with no adding up here. The format wants each
        // bucket to include the smaller ones, so DurationHistogram has to keep them that way.
        for (size_t i = 0; i < DurationBuckets.size(); ++i) {
            out.Sample(QStringLiteral("kt84v_request_duration_seconds_bucket"),
                       QStringList(labels) << QStringLiteral("le") << Number(DurationBuckets[i]),
                       QString::number(h.buckets[i]));
        }
        // The bucket without an upper bound holds every request, so it must equal the _count line
        // below; both are taken from h.count.
        out.Sample(QStringLiteral("kt84v_request_duration_seconds_bucket"),
                   QStringList(labels) << QStringLiteral("le") << QStringLiteral("+Inf"),
                   QString::number(h.count));
        out.Sample(QStringLiteral("kt84v_request_duration_seconds_sum"), labels, Number(h.sum));
        out.Sample(QStringLiteral("kt84v_request_duration_seconds_count"), labels,
                   QString::number(h.count));
    }
    out.Family("kt84v_line_up", "gauge", "1 while the line's port is open.");
    for (const LineReading &line : lines)
        out.Sample(QStringLiteral("kt84v_line_up"), {QStringLiteral("line"), line.name},
                   Flag(line.up));
}

}  // namespace

QByteArray MetricsText(const QString &pollerName, const QList<LineReading> &lines)
{
    Exposition out;
    Temperatures(out, lines);
    Stations(out, lines);
    Lines(out, lines);
    out.Family("kt84v_serve_info", "gauge", "The poller's name and version.");
    // The value is a constant 1: what this series has to say is in its labels.
    out.Sample(QStringLiteral("kt84v_serve_info"),
               {QStringLiteral("name"), pollerName, QStringLiteral("version"),
                QStringLiteral(KT84V_VERSION)},
               QStringLiteral("1"));
    return out.Text();
}

QByteArray MqttMetricsText(const MqttStats &stats)
{
    Exposition out;
    out.Family("kt84v_mqtt_connected", "gauge", "Whether the MQTT broker is connected.");
    // No labels, since a process has one broker connection; Sample then leaves the braces out.
    out.Sample(QStringLiteral("kt84v_mqtt_connected"), {}, Flag(stats.connected));
    out.Family("kt84v_spool_samples", "gauge",
               "Samples kept in the spool until the broker acknowledges them.");
    out.Sample(QStringLiteral("kt84v_spool_samples"), {}, QString::number(stats.spooled));
    out.Family("kt84v_spool_dropped_total", "counter",
               "The oldest samples dropped from the full spool, unpublished.");
    out.Sample(QStringLiteral("kt84v_spool_dropped_total"), {}, QString::number(stats.dropped));
    return out.Text();
}
