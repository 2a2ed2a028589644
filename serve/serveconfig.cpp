#include "serve/serveconfig.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "device/names.h"
#include "device/registermap.h"
#include "serial/porttable.h"

namespace {

// A line's name is a label value and, for MQTT, a level of a topic: no '/', '+', '#' or blank.
const QRegularExpression kLineName(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
const QRegularExpression kStationName(QStringLiteral("^name\\.(\\d{1,3})$"));

// Builds "FILE:LINE: key: why".
class Complaint
{
public:
    Complaint(const QString &path, QString &error) : path_(path), error_(error) {}
    bool operator()(const IniEntry &entry, const QString &why)
    {
        error_ = QStringLiteral("%1:%2: %3: %4").arg(path_).arg(entry.line).arg(entry.key, why);
        return false;
    }
    bool operator()(const IniSection &section, const QString &why)
    {
        error_ =
            QStringLiteral("%1:%2: [%3]: %4").arg(path_).arg(section.line).arg(section.name, why);
        return false;
    }
    bool File(const QString &why)
    {
        error_ = QStringLiteral("%1: %2").arg(path_, why);
        return false;
    }

private:
    const QString &path_;
    QString &error_;
};

// Seconds with at most three decimals, 0 to a day.
bool ParseInterval(const QString &text, int &ms)
{
    static const QRegularExpression seconds(QStringLiteral("^\\d{1,5}(\\.\\d{1,3})?$"));
    if (!seconds.match(text).hasMatch()) return false;
    const double value = std::round(text.toDouble() * 1000);
    if (value > MaxIntervalMs) return false;
    ms = int(value);
    return true;
}

// HOST:PORT, HOST an IP address ([...] for IPv6), "localhost" or "*" for every interface; port 0
// takes a free one, which the log names.
bool ParseListenAddress(const QString &text, QString &host, quint16 &port)
{
    static const QRegularExpression address(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[^:\\[\\]]+):(\\d{1,5})$"));
    const QRegularExpressionMatch match = address.match(text);
    if (!match.hasMatch()) return false;
    const int number = match.captured(2).toInt();
    if (number > 65535) return false;
    QString name = match.captured(1);
    if (name.startsWith(QLatin1Char('['))) name = name.mid(1, name.size() - 2);
    if (name != QLatin1String("*") && name != QLatin1String("localhost") &&
        QHostAddress(name).isNull())
        return false;
    host = name;
    port = quint16(number);
    return true;
}

// Keys of a section, each once.
class SeenKeys
{
public:
    explicit SeenKeys(Complaint &complain) : complain_(complain) {}
    bool First(const IniEntry &entry)
    {
        if (seen_.contains(entry.key)) return complain_(entry, QStringLiteral("given twice"));
        seen_.insert(entry.key);
        return true;
    }

private:
    Complaint &complain_;
    QSet<QString> seen_;
};

bool ReadServeSection(const IniSection &section, ServeConfig &config, Complaint &complain)
{
    SeenKeys seen(complain);
    for (const IniEntry &e : section.entries) {
        if (!seen.First(e)) return false;
        if (e.key == QLatin1String("name")) {
            if (e.value.isEmpty() || e.value.size() > 64 || e.value.contains(QLatin1Char('/')) ||
                e.value.contains(QLatin1Char('+')) || e.value.contains(QLatin1Char('#')))
                return complain(e, QStringLiteral("a name of 1-64 characters without '/', '+' "
                                                  "or '#'"));
            config.name = e.value;
        } else if (e.key == QLatin1String("interval")) {
            if (!ParseInterval(e.value, config.intervalMs))
                return complain(e, QStringLiteral("seconds between two samples (0-86400), "
                                                  "not '%1'")
                                       .arg(e.value));
        } else if (e.key == QLatin1String("metrics")) {
            if (!ParseListenAddress(e.value, config.metricsHost, config.metricsPort))
                return complain(e, QStringLiteral("HOST:PORT to listen on (an IP address, "
                                                  "localhost or *), not '%1'")
                                       .arg(e.value));
        } else {
            return complain(e, QStringLiteral("unknown key (name, interval, metrics)"));
        }
    }
    return true;
}

bool ReadStations(const IniEntry &e, LineConfig &line, Complaint &complain)
{
    QList<int> addresses;
    if (!ParseNumberList(e.value, MinStationAddress, MaxStationAddress, addresses))
        return complain(e, QStringLiteral("station addresses %1-%2 and ranges, such as "
                                          "1-8,12, not '%3'")
                               .arg(MinStationAddress)
                               .arg(MaxStationAddress)
                               .arg(e.value));
    for (const int address : addresses) line.stations.append(StationConfig{address, {}});
    return true;
}

bool ReadLineEntry(const IniEntry &e, LineConfig &line, QList<IniEntry> &names, Complaint &complain)
{
    QString why;
    if (e.key == QLatin1String("port")) {
        if (e.value.isEmpty()) return complain(e, QStringLiteral("the port is empty"));
        const PortTarget target = ParsePortTarget(e.value);
        if (target.kind != PortKind::Device && (target.host.isEmpty() || target.port == 0))
            return complain(e, QStringLiteral("a device server is tcp://HOST:PORT or "
                                              "rfc2217://HOST:PORT, not '%1'")
                                   .arg(e.value));
        line.port = e.value;
    } else if (e.key == QLatin1String("baud")) {
        quint16 index = 0;
        if (!ParseValue(RegisterAt(Reg::BaudRate), e.value, index, why)) return complain(e, why);
        line.line.rate = ModuleBaudRate(index);
    } else if (e.key == QLatin1String("stop-bits")) {
        if (e.value != QLatin1String("1") && e.value != QLatin1String("2"))
            return complain(e, QStringLiteral("1 or 2, not '%1'").arg(e.value));
        line.line.twoStopBits = e.value == QLatin1String("2");
    } else if (e.key == QLatin1String("parity")) {
        line.line.parity = ParityIndex(e.value);
        if (line.line.parity < 0)
            return complain(e, QStringLiteral("none, odd or even, not '%1'").arg(e.value));
    } else if (e.key == QLatin1String("stations")) {
        return ReadStations(e, line, complain);
    } else if (e.key == QLatin1String("timeout")) {
        if (!ParseWhole(e.value, 1, 10000, line.timeoutMs))
            return complain(e, QStringLiteral("a time-out of 1-10000 ms, not '%1'").arg(e.value));
    } else if (kStationName.match(e.key).hasMatch()) {
        if (e.value.isEmpty()) return complain(e, QStringLiteral("the name is empty"));
        names.append(e);
    } else {
        return complain(e, QStringLiteral("unknown key (port, baud, stop-bits, parity, "
                                          "stations, name.N, timeout)"));
    }
    return true;
}

bool ReadLineSection(const IniSection &section, const QString &name, LineConfig &line,
                     Complaint &complain)
{
    if (!kLineName.match(name).hasMatch())
        return complain(section, QStringLiteral("a line's name is 1-64 letters, digits, '_', "
                                                "'.' or '-'"));
    line.name = name;
    SeenKeys seen(complain);
    QList<IniEntry> names;
    for (const IniEntry &e : section.entries) {
        if (!seen.First(e) || !ReadLineEntry(e, line, names, complain)) return false;
    }
    if (line.port.isEmpty()) return complain(section, QStringLiteral("no port= given"));
    if (line.stations.isEmpty()) return complain(section, QStringLiteral("no stations= given"));
    // Names after the stations, whichever line stands first.
    for (const IniEntry &e : names) {
        const int address = kStationName.match(e.key).captured(1).toInt();
        auto station = std::find_if(line.stations.begin(), line.stations.end(),
                                    [&](const StationConfig &s) { return s.address == address; });
        if (station == line.stations.end())
            return complain(e, QStringLiteral("station %1 is not in stations=").arg(address));
        station->name = e.value;
    }
    return true;
}

// What two lines on one port have alike: COM5 and the device it stands for, a link and the device
// it names where it is there now, and a server written in other letter cases.
QString SamePortKey(const LineConfig &line)
{
    if (ParsePortTarget(line.port).kind != PortKind::Device) return line.port.toLower();
    const QString device = LineDevice(line);
    const QString resolved = QFileInfo(device).canonicalFilePath();
    return resolved.isEmpty() ? device : resolved;
}

}  // namespace

bool ParseServeConfig(const QString &path, const QList<IniSection> &sections, ServeConfig &config,
                      QString &error)
{
    config = ServeConfig();
    config.name = QHostInfo::localHostName();
    Complaint complain(path, error);
    bool serveSeen = false;
    QSet<QString> ports;
    static const QRegularExpression lineHeader(QStringLiteral("^line\\s+(.*)$"));
    for (const IniSection &section : sections) {
        if (section.name.isNull())
            return complain(section.entries.first(), QStringLiteral("a key before any [section]"));
        const QRegularExpressionMatch header = lineHeader.match(section.name);
        if (section.name == QLatin1String("serve")) {
            if (serveSeen) return complain(section, QStringLiteral("given twice"));
            serveSeen = true;
            if (!ReadServeSection(section, config, complain)) return false;
        } else if (header.hasMatch()) {
            LineConfig line;
            if (!ReadLineSection(section, header.captured(1), line, complain)) return false;
            for (const LineConfig &other : config.lines) {
                if (other.name == line.name)
                    return complain(section, QStringLiteral("a second line of this name"));
            }
            const QString port = SamePortKey(line);
            if (ports.contains(port))
                return complain(section,
                                QStringLiteral("%1 is another line's port already").arg(line.port));
            ports.insert(port);
            config.lines.append(line);
        } else {
            return complain(section, QStringLiteral("unknown section ([serve], [line NAME])"));
        }
    }
    if (config.lines.isEmpty()) return complain.File(QStringLiteral("no [line NAME] section"));
    return true;
}

bool ReadServeConfig(const QString &path, ServeConfig &config, QString &error)
{
    QList<IniSection> sections;
    return ReadIniFile(path, sections, error) && ParseServeConfig(path, sections, config, error);
}

QString LineDevice(const LineConfig &line)
{
    const int number = PortNumberOf(line.port);
    return number > 0 ? DefaultPortDevice(number) : line.port;
}

QString PlanText(const ServeConfig &config)
{
    QString text =
        QStringLiteral(
            "poller %1: metrics at http://%2:%3/metrics, a sample of each "
            "module every %4 s\n")
            .arg(config.name, config.metricsHost.contains(QLatin1Char(':'))
                                  ? QLatin1Char('[') + config.metricsHost + QLatin1Char(']')
                                  : config.metricsHost)
            .arg(config.metricsPort)
            .arg(config.intervalMs / 1000.0);
    for (const LineConfig &line : config.lines) {
        QStringList stations;
        for (const StationConfig &s : line.stations) {
            stations << (s.name.isEmpty() ? QString::number(s.address)
                                          : QStringLiteral("%1 (%2)").arg(s.address).arg(s.name));
        }
        text += QStringLiteral("line %1: %2, %3: station%4 %5\n")
                    .arg(line.name,
                         LineDevice(line) == line.port
                             ? line.port
                             : QStringLiteral("%1 (%2)").arg(line.port, LineDevice(line)),
                         LineText(line.line))
                    .arg(stations.size() == 1 ? "" : "s")
                    .arg(stations.join(QLatin1String(", ")));
    }
    return text;
}
