/*
 * Turns the modules a scan found into configuration text for kt84v-serve. The flat list is first
 * grouped by device and rate; each device then gets one section, at the rate where most of its
 * modules answered, with a name derived from its path or address. What does not fit that form is
 * not dropped silently: modules at other rates go into a comment and onto stderr, and a device
 * whose name the format cannot hold is reported and turns the result to false. The text is
 * collected whole and printed at the end, so stdout carries nothing but sections.
 */
#include "ctl/servesections.h"

#include <QMap>
#include <QRegularExpression>
#include <algorithm>

#include "ctl/output.h"
#include "ctl/session.h"
#include "device/registermap.h"
#include "serial/porttable.h"

namespace {

// "a-b" for each run of consecutive addresses, as a [line]'s stations= takes them: "1-8,12".
QString StationRanges(QList<int> stations)
{
    // The runs below need ascending numbers without repeats, and the same station appears twice
    // when its port was scanned twice. The list is passed by value, so the caller's order is
    // untouched.
    std::sort(stations.begin(), stations.end());
    stations.erase(std::unique(stations.begin(), stations.end()), stations.end());
    QStringList pieces;
    // Each turn handles one run and jumps past it. For 1, 2, 3, 12 the first turn reaches index 2
    // and gives "1-3"; the second starts at index 3 and gives "12".
    for (qsizetype first = 0; first < stations.size();) {
        qsizetype last = first;
        while (last + 1 < stations.size() && stations.at(last + 1) == stations.at(last) + 1) ++last;
        pieces << (last == first
                       ? QString::number(stations.at(first))
                       : QStringLiteral("%1-%2").arg(stations.at(first)).arg(stations.at(last)));
        first = last + 1;
    }
    return pieces.join(QLatin1Char(','));
}

// A line's name from its device, as a Prometheus label value and an MQTT topic level take it
// without escaping: up to 64 letters, digits, '_', '.' and '-'. "ttyUSB0", "pts-3" (a number
// alone says little without its folder), "10.0.0.5-4001", "COM5".
QString LineName(const QString &device)
{
    constexpr int kLongest = 64;
    const PortTarget target = ParsePortTarget(device);
    QString name;
    if (target.kind != PortKind::Device) {
        name = QStringLiteral("%1-%2").arg(target.host).arg(target.port);
    } else {
        static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
        static const QRegularExpression number(QStringLiteral("^\\d+$"));
        const QStringList parts = device.split(separators, Qt::SkipEmptyParts);
        // value() gives an empty string when the path has no parts, as for "/", and the name then
        // ends up as "line" below.
        name = parts.value(parts.size() - 1);
        if (parts.size() > 1 && number.match(name).hasMatch())
            name = parts.at(parts.size() - 2) + QLatin1Char('-') + name;
    }
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_.-]+"));
    static const QRegularExpression dashesAtEnds(QStringLiteral("^-+|-+$"));
    // The order matters: replacing can itself put a dash at an end, so the ends are stripped
    // afterwards. "my port#" becomes "my-port-" and then "my-port". A run of unfit characters
    // gives a single dash.
    name = name.replace(others, QStringLiteral("-")).remove(dashesAtEnds).left(kLongest);
    return name.isEmpty() ? QStringLiteral("line") : name;
}

// "; " and items, comma-separated, in comment lines of at most 100 characters.
QString CommentLines(const QString &opening, const QStringList &items)
{
    constexpr int kWidth = 100;
    QString text;
    QString line = QStringLiteral("; ") + opening;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The comma belongs to its item, so it counts toward the width and stays at the end of a
        // line instead of starting the next.
        const QString item = items.at(i) + (i + 1 < items.size() ? QStringLiteral(",") : QString());
        // The 1 is for the blank put before the item. Items are not split: one longer than the
        // width gets a line of its own that runs over.
        if (line.size() + 1 + item.size() > kWidth) {
            text += line + QLatin1Char('\n');
            line = QStringLiteral(";");
        }
        line += QLatin1Char(' ') + item;
    }
    return text + line + QLatin1Char('\n');
}

// "1 (23100)", or "5 (exception)" for a module that answered with one.
QStringList StationsAndIds(const QList<FoundModule> &found)
{
    QStringList items;
    for (const FoundModule &f : found)
        items << QStringLiteral("%1 (%2)").arg(f.address).arg(
            f.id.isEmpty() ? QStringLiteral("exception") : f.id);
    return items;
}

QList<int> Addresses(const QList<FoundModule> &found)
{
    QList<int> addresses;
    for (const FoundModule &f : found) addresses << f.address;
    return addresses;
}

// The modules found on one device, by rate; the rates in the order scanned.
struct DeviceFindings {
    QString device;
    QList<int> rates;
    QMap<int, QList<FoundModule>> atRate;
};

// Groups by device and not by the port name typed, so a COM name and a path that resolve to the
// same device string share one section. A linear search keeps the devices in the order they were
// first found, which a map keyed by device would not.
QList<DeviceFindings> ByDevice(const QList<FoundModule> &found)
{
    QList<DeviceFindings> devices;
    for (const FoundModule &f : found) {
        auto here = std::find_if(devices.begin(), devices.end(),
                                 [&](const DeviceFindings &d) { return d.device == f.device; });
        // insert may move the elements and returns an iterator to the new one; the old iterator
        // must not be used after it.
        if (here == devices.end()) here = devices.insert(devices.end(), {f.device, {}, {}});
        if (!here->rates.contains(f.rate)) here->rates << f.rate;
        here->atRate[f.rate] << f;
    }
    return devices;
}

// Whether text stays itself as a value in kt84v-serve's configuration, which trims values and
// takes a blank before '#' or ';' as the start of a comment.
bool FitsIniValue(const QString &text)
{
    // A '#' with no blank before it is harmless: "/dev/my#1" passes and "/dev/my #1" does not.
    // Line breaks are refused because they would end the value early.
    static const QRegularExpression changed(QStringLiteral("\\s[#;]|^\\s|\\s$|[\\r\\n]"));
    return !changed.match(text).hasMatch();
}

}  // namespace

bool PrintServeSections(const QList<FoundModule> &found, const LineSettings &settings)
{
    QStringList names;
    QStringList sections;
    bool whole = true;
    for (const DeviceFindings &d : ByDevice(found)) {
        if (!FitsIniValue(d.device)) {
            PrintError(QStringLiteral("scan: --serve-config: '%1' cannot stand as a port in "
                                      "kt84v-serve's configuration, where a blank before '#' or "
                                      "';' begins a comment: reach it by another path, a link")
                           .arg(d.device));
            // The remaining devices still get their sections; the caller learns from the result
            // that the output is incomplete.
            whole = false;
            continue;
        }
        // max_element returns the first of equals, so on a tie the rate scanned earlier wins: two
        // modules at 9600 and then two at 19200 give 9600.
        const int rate = *std::max_element(d.rates.begin(), d.rates.end(), [&](int a, int b) {
            return d.atRate.value(a).size() < d.atRate.value(b).size();
        });
        const QString base = LineName(d.device);
        QString name = base;
        // Different devices can shorten to the same name, as /dev/a/port and /dev/b/port do; the
        // second becomes "port-2". Cutting the base to 60 characters leaves room for the dash and
        // three digits within LineName's limit of 64.
        for (int n = 2; names.contains(name); ++n)
            name = QStringLiteral("%1-%2").arg(base.left(60)).arg(n);
        names << name;
        const QList<FoundModule> &polled = d.atRate.value(rate);
        QString text = QStringLiteral("[line %1]\n").arg(name);
        text += CommentLines(QStringLiteral("kt84v-ctl scan found %1 module%2, station (ID):")
                                 .arg(polled.size())
                                 .arg(polled.size() == 1 ? "" : "s"),
                             StationsAndIds(polled));
        for (const int other : d.rates) {
            if (other == rate) continue;
            const QList<FoundModule> &left = d.atRate.value(other);
            text += CommentLines(QStringLiteral("left out, at %1 baud:").arg(other),
                                 StationsAndIds(left));
            PrintError(QStringLiteral("scan: %1: modules at %2 and at %3 baud, and a line is "
                                      "polled at one rate: [line %4] leaves out %5 at %3 baud")
                           .arg(d.device)
                           .arg(rate)
                           .arg(other)
                           .arg(name, StationRanges(Addresses(left))));
        }
        // Stop bits and parity come from the settings the scan itself used, since the modules
        // answered under them. The port is written as the device, which does not depend on how COM
        // names are mapped.
        text +=
            QStringLiteral("port=%1\nbaud=%2\nstop-bits=%3\nparity=%4\nstations=%5\n")
                .arg(d.device)
                .arg(rate)
                .arg(settings.twoStopBits ? 2 : 1)
                .arg(QLatin1String(ParityNames[settings.parity]), StationRanges(Addresses(polled)));
        sections << text;
    }
    // Each section ends with a newline, so joining with another one puts a blank line between
    // them.
    Print(sections.join(QLatin1Char('\n')));
    return whole;
}
