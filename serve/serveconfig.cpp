/*
 * Reads the poller's INI file into a ServeConfig, checks it and describes it as text.
 * ParseServeConfig hands each section to its reader, which goes through ReadEntries and treats
 * entries one at a time; what depends on several keys is checked once the section is complete, so
 * keys may stand in any order. A refusal goes through Complaint, which fills the caller's error
 * and returns false, and the first one ends the reading. The configuration is therefore to be used
 * only when the result is true.
 */
#include "serve/serveconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>

#include "device/names.h"
#include "device/registermap.h"
#include "serial/porttable.h"
#include "serve/mqttclient.h"

namespace {

// A line's name is a label value and, for MQTT, a level of a topic: no '/', '+', '#' or blank.
const QRegularExpression kLineName(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
// Three digits cannot overflow toInt; whether the address is one of the line's is settled in
// ReadLineSection.
const QRegularExpression kStationName(QStringLiteral("^name\\.(\\d{1,3})$"));

// Builds "FILE:LINE: key: why".
class Complaint
{
public:
    // Keeps references only, so the path and the error must outlive it. Each call returns false,
    // which lets a reader refuse with a single "return complain(...)".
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
    // For what concerns the file as a whole and has no line to point at.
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
    // Rounded because 1.005 * 1000 comes out just below 1005 as a double, and the cast alone would
    // make it 1004.
    const double value = std::round(text.toDouble() * 1000);
    if (value > MaxIntervalMs) return false;
    ms = int(value);
    return true;
}

// HOST:PORT, HOST an IP address ([...] for IPv6), "localhost" or "*" for every interface; port 0
// takes a free one, which the log names.
bool ParseListenAddress(const QString &text, QString &host, quint16 &port)
{
    // Outside brackets the host may hold no ':', so an IPv6 address has to be written as
    // [::1]:9100; a bare one would leave open where the port begins.
    static const QRegularExpression address(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[^:\\[\\]]+):(\\d{1,5})$"));
    const QRegularExpressionMatch match = address.match(text);
    if (!match.hasMatch()) return false;
    const int number = match.captured(2).toInt();
    // Five digits reach 99999, so the range is checked before the cast to quint16 could wrap it.
    if (number > 65535) return false;
    QString name = match.captured(1);
    // The brackets belong to the notation, not to the address: "[::1]" is stored as "::1", and
    // PlanText puts them back.
    if (name.startsWith(QLatin1Char('['))) name = name.mid(1, name.size() - 2);
    // QHostAddress parses without any lookup, so a host name other than localhost is null here and
    // refused.
    if (name != QLatin1String("*") && name != QLatin1String("localhost") &&
        QHostAddress(name).isNull())
        return false;
    host = name;
    port = quint16(number);
    return true;
}

// Each of a section's entries read, each key once: false at the first that does not hold.
template <typename Read>
bool ReadEntries(const IniSection &section, Complaint &complain, Read read)
{
    QSet<QString> seen;
    for (const IniEntry &e : section.entries) {
        // A repeated key is refused before read sees it, so a second value never replaces the
        // first. When read itself fails it must have complained already, as nothing is added here.
        if (seen.contains(e.key)) return complain(e, QStringLiteral("given twice"));
        seen.insert(e.key);
        if (!read(e)) return false;
    }
    return true;
}

bool ReadServeEntry(const IniEntry &e, ServeConfig &config, Complaint &complain)
{
    if (e.key == QLatin1String("name")) {
        // The name is a level in each of the poller's topics, where '/' would add a level and '+'
        // and '#' are wildcards.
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
    return true;
}

// No key is required: one that is left out keeps the value config already has.
bool ReadServeSection(const IniSection &section, ServeConfig &config, Complaint &complain)
{
    return ReadEntries(section, complain,
                       [&](const IniEntry &e) { return ReadServeEntry(e, config, complain); });
}

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT], HOST a name or an address ([...] for IPv6).
bool ParseBroker(const QString &text, MqttConfig &mqtt)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // A user or password within the URL is refused, since they have keys of their own. A lone "/"
    // after the host is harmless and accepted; a longer path, a query or a fragment has no meaning
    // for a broker.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        (url.path() != QLatin1String("") && url.path() != QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")))
        return false;
    mqtt.broker = text;
    mqtt.tls = scheme == QLatin1String("mqtts");
    mqtt.host = url.host();
    // Needs tls set first, as it chooses the default port. QUrl itself rejects ports above 65535,
    // so the cast loses nothing; an explicit port 0 gets this far and fails on the next line.
    mqtt.port = quint16(url.port(mqtt.tls ? 8883 : 1883));
    return mqtt.port != 0;
}

// Levels without MQTT's wildcards, none empty; '$' first is the broker's own ($SYS).
bool ValidTopicRoot(const QString &topic)
{
    // Only the first level may not begin with '$'. "plant/hall" passes, while "/plant", "plant/"
    // and "plant//hall" fail for an empty level.
    static const QRegularExpression root(
        QStringLiteral("^[^/+#$\\x{0}][^/+#\\x{0}]*(/[^/+#\\x{0}]+)*$"));
    return topic.size() <= 200 && root.match(topic).hasMatch();
}

// Bytes, or kB, MB or GB (powers of 1000), MinSpoolLimitBytes at least.
bool ParseSize(const QString &text, qint64 &bytes)
{
    // Units are matched with their case, so "KB" is refused. Twelve digits always fit a qint64.
    static const QRegularExpression size(QStringLiteral("^(\\d{1,12})\\s*(kB|MB|GB)?$"));
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch()) return false;
    const QString unit = match.captured(2);
    const qint64 scale = unit == QLatin1String("kB")   ? 1000
                         : unit == QLatin1String("MB") ? 1000 * 1000
                         : unit == QLatin1String("GB") ? 1000 * 1000 * 1000
                                                       : 1;
    const qint64 number = match.captured(1).toLongLong();
    // Dividing the limit of 2^50 bytes instead of multiplying the number rules out an overflow
    // below. With GB, 1125899 is the largest number accepted.
    if (number > (qint64(1) << 50) / scale) return false;
    bytes = number * scale;
    // bytes is set even when it is too small, so the result has to be looked at first.
    return bytes >= MinSpoolLimitBytes;
}

// Takes exactly "on" or "off"; with other text the setting stays unchanged.
bool ParseSwitch(const QString &text, bool &on)
{
    if (text != QLatin1String("on") && text != QLatin1String("off")) return false;
    on = text == QLatin1String("on");
    return true;
}

// The password alone in its file, so that the configuration can be read by more than the service;
// one line end after it is not part of it.
bool ReadPassword(const QString &path, QString &password, QString &why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray text = file.read(4096);
    // The '\n' has to go before the '\r', so that a file ending in "\r\n" loses both. Blanks are
    // kept as part of the password.
    if (text.endsWith('\n')) text.chop(1);
    if (text.endsWith('\r')) text.chop(1);
    // A '\n' still present means a second line, even an empty one.
    if (text.isEmpty() || text.contains('\n')) {
        why = QStringLiteral("%1 holds no password alone on one line").arg(path);
        return false;
    }
    password = QString::fromUtf8(text);
    return true;
}

// The service's state folder (systemd's StateDirectory=, the first of its list), else the user's
// data folder.
QString DefaultSpool()
{
    const QString state =
        qEnvironmentVariable("STATE_DIRECTORY").section(QDir::listSeparator(), 0, 0);
    const QString folder =
        state.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : state;
    // Only names the file; neither it nor its folder is created here.
    return QDir(folder).filePath(QStringLiteral("spool.db"));
}

bool ReadMqttEntry(const IniEntry &e, MqttConfig &mqtt, Complaint &complain)
{
    QString why;
    if (e.key == QLatin1String("broker")) {
        if (!ParseBroker(e.value, mqtt))
            return complain(
                e,
                QStringLiteral("mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not '%1'").arg(e.value));
        // Refused while the configuration is read, where the complaint can name the line, rather
        // than at the first connect.
        if (mqtt.tls && !MqttTlsAvailable())
            return complain(e,
                            QStringLiteral("this build of kt84v-serve has no TLS: mqtt:// only"));
    } else if (e.key == QLatin1String("topic")) {
        if (!ValidTopicRoot(e.value))
            return complain(e, QStringLiteral("topic levels without '+', '#', empty levels or "
                                              "'$' first, not '%1'")
                                   .arg(e.value));
        mqtt.topic = e.value;
    } else if (e.key == QLatin1String("user")) {
        if (e.value.isEmpty()) return complain(e, QStringLiteral("the user is empty"));
        mqtt.user = e.value;
    } else if (e.key == QLatin1String("password")) {
        // Has a branch of its own so that the answer says where the password goes, instead of
        // calling the key unknown.
        return complain(e, QStringLiteral("not in this file: put the password in a file of its "
                                          "own, readable by the service alone, and name it "
                                          "with password-file=FILE"));
    } else if (e.key == QLatin1String("password-file")) {
        // The password is read together with the configuration, so a change in its file counts
        // only once the configuration is read again.
        if (!ReadPassword(e.value, mqtt.password, why)) return complain(e, why);
    } else if (e.key == QLatin1String("ca")) {
        if (!QFileInfo(e.value).isReadable())
            return complain(e, QStringLiteral("cannot read %1").arg(e.value));
        mqtt.ca = e.value;
    } else if (e.key == QLatin1String("spool")) {
        if (e.value.isEmpty()) return complain(e, QStringLiteral("the spool's file is empty"));
        mqtt.spool = e.value;
    } else if (e.key == QLatin1String("spool-limit")) {
        if (!ParseSize(e.value, mqtt.spoolLimitBytes))
            return complain(e, QStringLiteral("bytes, or a number with kB, MB or GB, 64kB at "
                                              "least, not '%1'")
                                   .arg(e.value));
    } else if (e.key == QLatin1String("discovery") || e.key == QLatin1String("writes")) {
        // Both switches share the parsing; the key decides which of the two fields is written.
        if (!ParseSwitch(e.value, e.key == QLatin1String("writes") ? mqtt.writes : mqtt.discovery))
            return complain(e, QStringLiteral("on or off, not '%1'").arg(e.value));
    } else {
        return complain(e, QStringLiteral("unknown key (broker, topic, user, password-file, ca, "
                                          "spool, spool-limit, discovery, writes)"));
    }
    return true;
}

bool ReadMqttSection(const IniSection &section, MqttConfig &mqtt, Complaint &complain)
{
    if (!ReadEntries(section, complain,
                     [&](const IniEntry &e) { return ReadMqttEntry(e, mqtt, complain); }))
        return false;
    // ReadMqttEntry stores a broker only after it has parsed, so empty means that the key was not
    // there.
    if (mqtt.broker.isEmpty()) return complain(section, QStringLiteral("no broker= given"));
    // Waits for the end of the section because ca= may stand before broker=, when tls is not yet
    // known.
    if (!mqtt.ca.isEmpty() && !mqtt.tls)
        return complain(section, QStringLiteral("ca= is for mqtts:// only"));
    // MQTT 3.1.1, which the client falls back to, does not allow a password without a user name.
    if (!mqtt.password.isEmpty() && mqtt.user.isEmpty())
        return complain(section, QStringLiteral("password-file= needs user="));
    if (mqtt.spool.isEmpty()) mqtt.spool = DefaultSpool();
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
    // Stations start without a name; ReadLineSection fills in the names afterwards. "1-8,12" makes
    // nine of them.
    for (const int address : addresses) line.stations.append(StationConfig{address, {}});
    return true;
}

bool ReadLineEntry(const IniEntry &e, LineConfig &line, QList<IniEntry> &names, Complaint &complain)
{
    QString why;
    if (e.key == QLatin1String("port")) {
        if (e.value.isEmpty()) return complain(e, QStringLiteral("the port is empty"));
        const PortTarget target = ParsePortTarget(e.value);
        // Only a device server needs a host and a port. A local device is taken as written,
        // without checking that it exists, so an adapter may be plugged in later.
        if (target.kind != PortKind::Device && (target.host.isEmpty() || target.port == 0))
            return complain(e, QStringLiteral("a device server is tcp://HOST:PORT or "
                                              "rfc2217://HOST:PORT, not '%1'")
                                   .arg(e.value));
        line.port = e.value;
    } else if (e.key == QLatin1String("baud")) {
        quint16 index = 0;
        // Parsed as the module's own baud rate register, so the line can only be given a rate the
        // module can be set to. The result is the register's index, which ModuleBaudRate turns
        // into the rate.
        if (!ParseValue(RegisterAt(Reg::BaudRate), e.value, index, why)) return complain(e, why);
        line.line.rate = ModuleBaudRate(index);
    } else if (e.key == QLatin1String("stop-bits")) {
        if (e.value != QLatin1String("1") && e.value != QLatin1String("2"))
            return complain(e, QStringLiteral("1 or 2, not '%1'").arg(e.value));
        line.line.twoStopBits = e.value == QLatin1String("2");
    } else if (e.key == QLatin1String("parity")) {
        line.line.parity = ParityIndex(e.value);
        // A negative index means that the text names no parity. It is already stored by then, but
        // the refusal ends the reading.
        if (line.line.parity < 0)
            return complain(e, QStringLiteral("none, odd or even, not '%1'").arg(e.value));
    } else if (e.key == QLatin1String("stations")) {
        return ReadStations(e, line, complain);
    } else if (e.key == QLatin1String("timeout")) {
        if (!ParseWhole(e.value, 1, 10000, line.timeoutMs))
            return complain(e, QStringLiteral("a time-out of 1-10000 ms, not '%1'").arg(e.value));
    } else if (kStationName.match(e.key).hasMatch()) {
        if (e.value.isEmpty()) return complain(e, QStringLiteral("the name is empty"));
        // The whole entry is kept, not only its value, so that a later complaint can still name
        // its line.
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
    // Also catches a header with nothing after "line" and its blanks, whose name is empty.
    if (!kLineName.match(name).hasMatch())
        return complain(section, QStringLiteral("a line's name is 1-64 letters, digits, '_', "
                                                "'.' or '-'"));
    line.name = name;
    QList<IniEntry> names;
    if (!ReadEntries(section, complain,
                     [&](const IniEntry &e) { return ReadLineEntry(e, line, names, complain); }))
        return false;
    // An empty port= was refused at its own line, so this means that the key is missing.
    if (line.port.isEmpty()) return complain(section, QStringLiteral("no port= given"));
    if (line.stations.isEmpty()) return complain(section, QStringLiteral("no stations= given"));
    // Names after the stations, whichever line stands first.
    for (const IniEntry &e : names) {
        const int address = kStationName.match(e.key).captured(1).toInt();
        auto station = std::find_if(line.stations.begin(), line.stations.end(),
                                    [&](const StationConfig &s) { return s.address == address; });
        // Covers addresses no station can have as well: name.999 matches the key's pattern but is
        // never in the list.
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
    // Server addresses are compared as text in lower case, without resolving the host, so a name
    // and its IP address count as two ports.
    if (ParsePortTarget(line.port).kind != PortKind::Device) return line.port.toLower();
    const QString device = LineDevice(line);
    const QString resolved = QFileInfo(device).canonicalFilePath();
    // canonicalFilePath is empty when the device does not exist at the moment; its plain name is
    // then the key.
    return resolved.isEmpty() ? device : resolved;
}

}  // namespace

bool ParseServeConfig(const QString &path, const QList<IniSection> &sections, ServeConfig &config,
                      QString &error)
{
    // Starts from the defaults, so nothing of an earlier configuration remains. The host's name is
    // set before the sections are read, so that name= in [serve] replaces it.
    config = ServeConfig();
    config.name = QHostInfo::localHostName();
    Complaint complain(path, error);
    bool serveSeen = false;
    QSet<QString> ports;
    static const QRegularExpression lineHeader(QStringLiteral("^line\\s+(.*)$"));
    for (const IniSection &section : sections) {
        // A null name, unlike an empty one, marks the entries ahead of the first header. Such a
        // section must hold at least one entry, because first() needs it.
        if (section.name.isNull())
            return complain(section.entries.first(), QStringLiteral("a key before any [section]"));
        const QRegularExpressionMatch header = lineHeader.match(section.name);
        if (section.name == QLatin1String("serve")) {
            if (serveSeen) return complain(section, QStringLiteral("given twice"));
            serveSeen = true;
            if (!ReadServeSection(section, config, complain)) return false;
        } else if (section.name == QLatin1String("mqtt")) {
            // The optional doubles as the mark that [mqtt] was seen, which is why it is filled
            // before the section is read.
            if (config.mqtt) return complain(section, QStringLiteral("given twice"));
            config.mqtt.emplace();
            if (!ReadMqttSection(section, *config.mqtt, complain)) return false;
        } else if (header.hasMatch()) {
            LineConfig line;
            if (!ReadLineSection(section, header.captured(1), line, complain)) return false;
            for (const LineConfig &other : config.lines) {
                // The line's name tells its topics from those of other lines, so two of one name
                // would publish over each other.
                if (other.name == line.name)
                    return complain(section, QStringLiteral("a second line of this name"));
            }
            // Made only after the section has passed, when the port is known not to be empty.
            const QString port = SamePortKey(line);
            if (ports.contains(port))
                return complain(section,
                                QStringLiteral("%1 is another line's port already").arg(line.port));
            ports.insert(port);
            config.lines.append(line);
        } else {
            return complain(section,
                            QStringLiteral("unknown section ([serve], [line NAME], [mqtt])"));
        }
    }
    if (config.lines.isEmpty()) return complain.File(QStringLiteral("no [line NAME] section"));
    return true;
}

bool ReadServeConfig(const QString &path, ServeConfig &config, QString &error)
{
    QList<IniSection> sections;
    // The sections are parsed only if the file could be read; error comes from whichever step
    // failed.
    return ReadIniFile(path, sections, error) && ParseServeConfig(path, sections, config, error);
}

QString LineDevice(const LineConfig &line)
{
    const int number = PortNumberOf(line.port);
    // A numbered port such as COM5 becomes the device that stands for it on this system; other
    // ports stay as configured.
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
    if (const auto &mqtt = config.mqtt) {
        // Names the user but never the password, so the text can go into a log. The spool's limit
        // is in MB of 1000 * 1000 bytes, as ParseSize reads it: 1500000 shows as 1.5.
        text += QStringLiteral("mqtt: %1%2, topics under %3/%4, spool %5 (at most %6 MB)%7%8\n")
                    .arg(mqtt->broker,
                         mqtt->user.isEmpty() ? QString() : QStringLiteral(" as ") + mqtt->user,
                         mqtt->topic, config.name, mqtt->spool)
                    .arg(mqtt->spoolLimitBytes / 1e6)
                    .arg(mqtt->discovery ? ", Home Assistant discovery" : "",
                         mqtt->writes ? ", writes from the broker" : "");
    }
    return text;
}
