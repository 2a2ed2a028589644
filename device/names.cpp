/*
 * Translates between the text a person or script writes and the raw 16-bit values of the module's
 * registers. A name is first resolved to an entry of the ModuleRegisters() table; that entry's
 * kind, range and list then steer both directions, ValueText for printing and ParseValue for
 * reading. ValueJson builds on ValueText, so the two outputs agree.
 */
#include "device/names.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include <QRegularExpression>

#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "serial/commtables.h"

namespace {

struct Group {
    const char *name;
    QStringList members;
};
const QList<Group> kGroups = {
    {"temps", {"ch1", "ch2"}},
    {"offsets", {"offset1", "offset2"}},
    {"types", {"type1", "type2"}},
};

QString Tenths(qint16 tenths)
{
    return TemperatureText(tenths, TenthsStyle::OneDecimal, QStringLiteral("open"));
}

QStringList EntryNames(const ModuleRegister &r)
{
    QStringList names;
    for (const ListEntry &entry : r.entries) names << entry.name;
    return names;
}

}  // namespace

int ParityIndex(const QString &name)
{
    // Only the input is lowered, so an entry of ParityNames has to be lower case to be found.
    return int(QStringList(std::begin(ParityNames), std::end(ParityNames))
                   .indexOf(name.trimmed().toLower()));
}

bool ParseWhole(const QString &text, int lowest, int highest, int &value)
{
    bool ok = false;
    // Written even when the result is false: 0 for text that is no int, the number itself when it
    // is out of range. Callers look at the result first.
    value = text.trimmed().toInt(&ok);
    return ok && value >= lowest && value <= highest;
}

const ModuleRegister *FindNamedRegister(const QString &name)
{
    for (const ModuleRegister &r : ModuleRegisters()) {
        if (name == QLatin1String(r.name)) return &r;
    }
    return nullptr;
}

QList<const ModuleRegister *> ExpandNames(const QStringList &names, QString &error)
{
    QList<const ModuleRegister *> registers;
    // Compares addresses in the register table, so "ch1" followed by "temps" gives ch1 and ch2
    // once each, at the place each was first named.
    const auto add = [&registers](const ModuleRegister *r) {
        if (!registers.contains(r)) registers << r;
    };
    for (const QString &name : names) {
        if (name == QLatin1String("all")) {
            for (const ModuleRegister *r : AllModuleRegisters()) add(r);
            continue;
        }
        const auto group = std::find_if(kGroups.begin(), kGroups.end(),
                                        [&](const Group &g) { return name == g.name; });
        // A name that is no group becomes a list of one, so both take the same lookup. An empty
        // list of names also gives an empty result, but leaves error untouched.
        const QStringList members = group != kGroups.end() ? group->members : QStringList{name};
        for (const QString &member : members) {
            const ModuleRegister *r = FindNamedRegister(member);
            if (!r) {
                error = QStringLiteral("unknown name '%1'").arg(name);
                return {};
            }
            add(r);
        }
    }
    return registers;
}

QString ValueText(const ModuleRegister &r, quint16 raw)
{
    switch (r.kind) {
        case RegisterKind::Temperature:
        case RegisterKind::Tenths:
            // An offset never holds SensorFault: the module refuses it.
            return Tenths(qint16(raw));
        case RegisterKind::List:
            // A code is the entry's position in the list, the same numbering that ParseValue
            // returns.
            return raw < r.entries.size() ? r.entries.at(raw).name
                                          : QStringLiteral("code %1").arg(raw);
        case RegisterKind::Whole:
            break;
    }
    return QString::number(raw);
}

QJsonValue ValueJson(const ModuleRegister &r, quint16 raw)
{
    const QString text = ValueText(r, raw);
    bool number = false;
    // The printed text decides the type: raw 253 of a temperature prints as "25.3" and becomes the
    // number 25.3, while "open" stays a string.
    const double value = text.toDouble(&number);
    return number ? QJsonValue(value) : QJsonValue(text);
}

bool ParseValue(const ModuleRegister &r, const QString &text, quint16 &raw, QString &error)
{
    const QString value = text.trimmed();
    int whole = 0;
    if (!r.writable) {
        error = QStringLiteral("read-only");
        return false;
    }
    // Taken before the switch because the rate is matched as a number, not as an entry's name:
    // "09600" is accepted as 9600. The raw value is the module's index of the rate, not the rate
    // itself.
    if (r.reg == Reg::BaudRate) {
        if (!ParseWhole(value, 1, INT_MAX, whole) || ModuleBaudIndex(whole) < 0) {
            error = QStringLiteral("%1 is not a rate the module speaks (%2)")
                        .arg(value, EntryNames(r).join(QLatin1String(", ")));
            return false;
        }
        // Neither could the module be reached at it again once it were written.
        if (GetBaudCode(whole) < 0) {
            error = QStringLiteral(
                        "%1 is a rate of the module that the serial library cannot be set to")
                        .arg(whole);
            return false;
        }
        raw = quint16(ModuleBaudIndex(whole));
        return true;
    }
    switch (r.kind) {
        case RegisterKind::Tenths: {
            double degrees = 0;
            if (!ReadNumber(value, degrees)) {
                error = QStringLiteral("'%1' is not a number").arg(text);
                return false;
            }
            const double tenths = degrees * 10;
            // Tenfold a decimal fraction need not be exact in binary, hence the small margin. 25.3
            // passes as 253; 25.35 gives 253.5 and is refused rather than silently rounded.
            if (std::abs(tenths - std::round(tenths)) > 1e-6) {
                error = QStringLiteral("%1: the module keeps tenths of a degree").arg(text);
                return false;
            }
            if (tenths < r.lowest || tenths > r.highest) {
                error = QStringLiteral("%1 is out of range (%2 to %3)")
                            .arg(text, Tenths(qint16(r.lowest)), Tenths(qint16(r.highest)));
                return false;
            }
            // The range check has to come before this narrowing. A negative offset is stored in
            // two's complement: -0.7 becomes -7 and raw 65529.
            raw = quint16(qint16(std::lround(tenths)));
            return true;
        }
        case RegisterKind::List: {
            const QStringList names = EntryNames(r);
            int code = -1;
            for (int i = 0; i < names.size(); ++i) {
                if (names.at(i).compare(value, Qt::CaseInsensitive) == 0) code = i;
            }
            if (code < 0) {
                error = QStringLiteral("'%1' is not one of %2").arg(text, names.join(", "));
                return false;
            }
            // Only writing is refused; ValueText still names this code when the module holds it.
            if (r.reg == Reg::StopBits && code == 1) {
                error = QStringLiteral("1.5 stop bits: the serial port cannot be set to them");
                return false;
            }
            raw = quint16(code);
            return true;
        }
        case RegisterKind::Whole:
            // The one writable whole number is the station address.
            if (!ParseWhole(value, r.lowest, r.highest, whole)) {
                error = QStringLiteral("'%1' is not a station address (%2-%3)")
                            .arg(text)
                            .arg(r.lowest)
                            .arg(r.highest);
                return false;
            }
            raw = quint16(whole);
            return true;
        case RegisterKind::Temperature:
            break;  // never writable
    }
    return false;
}

bool ParseNumberList(const QString &text, int lowest, int highest, QList<int> &numbers)
{
    // Six digits at most keep toInt from overflowing. An empty piece does not match, so "" and
    // "1,,2" fail.
    static const QRegularExpression item(QStringLiteral("^(\\d{1,6})(?:-(\\d{1,6}))?$"));
    numbers.clear();
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = item.match(piece.trimmed());
        if (!match.hasMatch()) return false;
        const int first = match.captured(1).toInt();
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        // Checking the two ends covers the whole range and bounds the loop below. "1-3,2,5" gives
        // 1, 2, 3, 5; on failure numbers keeps what the earlier pieces added.
        if (first < lowest || last > highest || first > last) return false;
        for (int n = first; n <= last; ++n) {
            if (!numbers.contains(n)) numbers << n;
        }
    }
    return true;
}
