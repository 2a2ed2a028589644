/*
 * Translates between what people type or read and what the module holds: names become register
 * entries, text becomes raw 16-bit words, and raw words become text or JSON. One static table
 * drives the lookups: ExpandNames resolves names through FindNamedRegister into pointers to its
 * entries, and PlanReads turns such pointers into blocks of consecutive registers. ValueText and
 * ParseValue are the two directions of one conversion and share the lists of names, so a change to
 * a list or a scale affects both. ValueJson works from the text of ValueText.
 */
#include "ctl/names.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "device/registermap.h"
#include "device/requests.h"
#include "serial/commtables.h"

namespace {

const QStringList kSensorTypes = {"PT100", "PT1000"};
const QStringList kParities(std::begin(ParityNames), std::end(ParityNames));
const QStringList kStopBits = {"1", "1.5", "2"};

struct Group {
    const char *name;
    QStringList members;
};
const QList<Group> kGroups = {
    {"temps", {"ch1", "ch2"}},
    {"offsets", {"offset1", "offset2"}},
    {"types", {"type1", "type2"}},
};

// The sign is added apart because the whole part can be zero: -5 gives "-0.5", while -5 / 10 alone
// would print 0 and lose the minus. Widening to int first lets even -32768 have a positive
// magnitude.
QString Tenths(qint16 tenths)
{
    const int magnitude = std::abs(int(tenths));
    return QStringLiteral("%1%2.%3")
        .arg(tenths < 0 ? "-" : "")
        .arg(magnitude / 10)
        .arg(magnitude % 10);
}

// The raw word is a position in the list. One past its end still prints, as "code 7" for 7, so an
// unexpected reading is shown and not hidden.
QString Listed(const QStringList &list, quint16 raw)
{
    return raw < list.size() ? list.at(raw) : QStringLiteral("code %1").arg(raw);
}

}  // namespace

// The value is overwritten even when the answer is false (text that is no number leaves 0), so
// callers must look at the result before using it.
bool ParseWhole(const QString &text, int lowest, int highest, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && value >= lowest && value <= highest;
}

// The table is built at the first call and stays for the life of the program, so pointers to its
// entries may be kept and compared. Its order is the order in which "all" expands.
const QList<NamedRegister> &NamedRegisters()
{
    static const QList<NamedRegister> registers = {
        {"ch1", Reg::Ch1Temp, ValueKind::Temperature, false, false},
        {"ch2", Reg::Ch2Temp, ValueKind::Temperature, false, false},
        {"offset1", Reg::Ch1Offset, ValueKind::Offset, true, false},
        {"offset2", Reg::Ch2Offset, ValueKind::Offset, true, false},
        {"type1", Reg::Ch1Type, ValueKind::SensorType, true, false},
        {"type2", Reg::Ch2Type, ValueKind::SensorType, true, false},
        {"address", Reg::StationAddress, ValueKind::Address, true, true},
        {"rate", Reg::BaudRate, ValueKind::Rate, true, true},
        {"stop", Reg::StopBits, ValueKind::StopBits, true, true},
        {"parity", Reg::Parity, ValueKind::Parity, true, true},
        {"id", Reg::RandomId, ValueKind::Id, false, false},
        {"module-temp", Reg::ModuleTemp, ValueKind::Temperature, false, false},
    };
    return registers;
}

const NamedRegister *FindNamedRegister(const QString &name)
{
    for (const NamedRegister &r : NamedRegisters()) {
        if (name == QLatin1String(r.name)) return &r;
    }
    return nullptr;
}

// Keeps the order of first mention and drops repeats: "ch2 temps" gives ch2, ch1. One unknown name
// discards the whole list and sets the error; no names at all also gives an empty list, but leaves
// the error untouched.
QList<const NamedRegister *> ExpandNames(const QStringList &names, QString &error)
{
    QList<const NamedRegister *> registers;
    const auto add = [&registers](const NamedRegister *r) {
        // Comparing pointers is enough to find repeats, since each one points into the same static
        // table.
        if (!registers.contains(r)) registers << r;
    };
    for (const QString &name : names) {
        if (name == QLatin1String("all")) {
            for (const NamedRegister &r : NamedRegisters()) add(&r);
            continue;
        }
        const auto group = std::find_if(kGroups.begin(), kGroups.end(),
                                        [&](const Group &g) { return name == g.name; });
        // A name that is no group is treated as a group of one, so single names and groups share
        // the lookup below.
        const QStringList members = group != kGroups.end() ? group->members : QStringList{name};
        for (const QString &member : members) {
            const NamedRegister *r = FindNamedRegister(member);
            if (!r) {
                error = QStringLiteral("unknown name '%1'").arg(name);
                return {};
            }
            add(r);
        }
    }
    return registers;
}

// Temperatures and offsets are signed words carried in an unsigned one: raw 65531 is -5 as qint16
// and prints as "-0.5". Printed without the cast it would read 6553.1.
QString ValueText(ValueKind kind, quint16 raw)
{
    switch (kind) {
        case ValueKind::Temperature:
            // The fault value must be tested before formatting, or an open sensor would print as a
            // plausible temperature.
            return qint16(raw) == SensorFault ? QStringLiteral("open") : Tenths(qint16(raw));
        case ValueKind::Offset:
            return Tenths(qint16(raw));
        case ValueKind::SensorType:
            return Listed(kSensorTypes, raw);
        case ValueKind::Rate:
            // The register holds an index into the module's rates, not the rate. An index with no
            // positive rate prints as a code.
            return ModuleBaudRate(raw) > 0 ? QString::number(ModuleBaudRate(raw))
                                           : QStringLiteral("code %1").arg(raw);
        case ValueKind::StopBits:
            return Listed(kStopBits, raw);
        case ValueKind::Parity:
            return Listed(kParities, raw);
        case ValueKind::Address:
        case ValueKind::Id:
            break;
    }
    return QString::number(raw);
}

// The text decides the JSON type: "21.5" becomes the number 21.5, while "open" and "code 9" stay
// strings. Sensor types and parities stay strings whatever their text looks like, so a reader
// finds one type there.
QJsonValue ValueJson(ValueKind kind, quint16 raw)
{
    const QString text = ValueText(kind, raw);
    bool number = false;
    const double value = text.toDouble(&number);
    const bool named = kind == ValueKind::SensorType || kind == ValueKind::Parity;
    return number && !named ? QJsonValue(value) : QJsonValue(text);
}

// Sets raw only when it returns true and the error only when it returns false. Kinds that the
// module alone determines fall out of the switch and are refused as read-only.
bool ParseValue(ValueKind kind, const QString &text, quint16 &raw, QString &error)
{
    const QString value = text.trimmed();
    int whole = 0;
    switch (kind) {
        case ValueKind::Offset: {
            double degrees = 0;
            if (!ReadNumber(value, degrees)) {
                error = QStringLiteral("'%1' is not a number").arg(text);
                return false;
            }
            const double tenths = degrees * 10;
            // Decimal fractions are seldom exact in binary, so a tiny distance from a whole tenth
            // is accepted. "1.25" gives 12.5 tenths, half a tenth from the nearest whole one, and
            // is refused rather than rounded silently.
            if (std::abs(tenths - std::round(tenths)) > 1e-6) {
                error = QStringLiteral("%1: the module keeps tenths of a degree").arg(text);
                return false;
            }
            if (tenths < MinOffsetTenths || tenths > MaxOffsetTenths) {
                error = QStringLiteral("%1 is out of range (-12.8 to 12.7)").arg(text);
                return false;
            }
            // Rounding, not truncating, keeps a product just under a whole tenth from losing one.
            // "-0.5" becomes -5 and is stored as 65531, which ValueText turns back into "-0.5".
            raw = quint16(qint16(std::lround(tenths)));
            return true;
        }
        case ValueKind::SensorType:
        case ValueKind::Parity:
        case ValueKind::StopBits: {
            const QStringList &names = kind == ValueKind::SensorType ? kSensorTypes
                                       : kind == ValueKind::Parity   ? kParities
                                                                     : kStopBits;
            // The code written is the position of the name in its list, the inverse of Listed:
            // "pt1000" matches the second sensor type and gives 1. Reordering a list would
            // therefore change what is written.
            int code = -1;
            for (int i = 0; i < names.size(); ++i) {
                if (names.at(i).compare(value, Qt::CaseInsensitive) == 0) code = i;
            }
            if (code < 0) {
                error = QStringLiteral("'%1' is not one of %2").arg(text, names.join(", "));
                return false;
            }
            // Position 1 is "1.5". It stays in the list so that a reading of it can be shown and
            // "2" keeps its code 2, but it cannot be written.
            if (kind == ValueKind::StopBits && code == 1) {
                error = QStringLiteral("1.5 stop bits: the serial port cannot be set to them");
                return false;
            }
            raw = quint16(code);
            return true;
        }
        case ValueKind::Address:
            if (!ParseWhole(value, MinStationAddress, MaxStationAddress, whole)) {
                error = QStringLiteral("'%1' is not a station address (%2-%3)")
                            .arg(text)
                            .arg(MinStationAddress)
                            .arg(MaxStationAddress);
                return false;
            }
            raw = quint16(whole);
            return true;
        case ValueKind::Rate:
            // The rate is looked up only after it has parsed, as the second test is skipped when
            // the first fails.
            if (!ParseWhole(value, 1, INT_MAX, whole) || ModuleBaudIndex(whole) < 0) {
                QStringList rates;
                for (int i = 0; i < ModuleBaudRateCount; ++i)
                    rates << QString::number(ModuleBaudRate(i));
                error = QStringLiteral("%1 is not a rate the module speaks (%2)")
                            .arg(value, rates.join(QLatin1String(", ")));
                return false;
            }
            // Neither could the module be reached at it again once it were written.
            if (GetBaudCode(whole) < 0) {
                error = QStringLiteral(
                            "%1 is a rate of the module that the serial library cannot be set to")
                            .arg(whole);
                return false;
            }
            // The word written is the module's index of the rate, not the rate itself; ValueText
            // maps it back with ModuleBaudRate.
            raw = quint16(ModuleBaudIndex(whole));
            return true;
        case ValueKind::Temperature:
        case ValueKind::Id:
            break;
    }
    error = QStringLiteral("read-only");
    return false;
}

// Registers 7, 1, 3, 2 are sorted and give two blocks: three from 1, and one from 7. Sorting comes
// first because each register is compared with the last block only. A gap starts a new block, and
// so does a repeated address, so callers should pass each register once. The caller's own order is
// left as it was.
QList<ReadBlock> PlanReads(const QList<const NamedRegister *> &registers)
{
    QList<quint16> regs;
    for (const NamedRegister *r : registers) regs << r->reg;
    std::sort(regs.begin(), regs.end());
    QList<ReadBlock> blocks;
    for (const quint16 reg : regs) {
        if (!blocks.isEmpty() && blocks.last().first + blocks.last().count == reg)
            ++blocks.last().count;
        else blocks << ReadBlock{reg, 1};
    }
    return blocks;
}
