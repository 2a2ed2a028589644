/*
 * Keeps the table of the module's registers and answers lookups, list texts and read plans from
 * it. ModuleRegisters builds the table on its first call and keeps it for the rest of the run, so
 * the pointers from AllModuleRegisters and the references from RegisterAt stay valid. In each list
 * of entries the position is the code the register holds, so the order of the arrays matters.
 * PlanReads takes such pointers and groups their addresses into requests.
 */
#include "device/registermap.h"

#include <algorithm>

namespace {

// The position is the register's code: 5 means 9600. 43000 keeps its place at 8 although no line
// is offered at it, or the codes after it would shift.
constexpr int kModuleBaudRates[ModuleBaudRateCount] = {300,   600,   1200,  2400,  4800,  9600,
                                                       19200, 38400, 43000, 56000, 57600, 115200};
// The window's entries and kt84v-ctl's names of the list registers' codes.
constexpr const char *kSensorTypes[SensorTypeCount] = {"PT100", "PT1000"};
constexpr const char *kStopBitsShown[StopBitsCount] = {"1.0", "1.5", "2.0"};
constexpr const char *kStopBitsNames[StopBitsCount] = {"1", "1.5", "2"};

QList<ListEntry> RateEntries()
{
    QList<ListEntry> entries;
    for (const int rate : kModuleBaudRates)
        entries.append({QString::number(rate), QString::number(rate)});
    return entries;
}

// Pairs shown[i] with names[i], so both arrays must follow the code order and hold at least count
// items.
QList<ListEntry> Entries(const char *const *shown, const char *const *names, int count)
{
    QList<ListEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({QString::fromLatin1(shown[i]), QString::fromLatin1(names[i])});
    return entries;
}

QList<ListEntry> ParityEntries()
{
    QList<ListEntry> entries = Entries(ParityNames, ParityNames, ParityCount);
    // Only the shown text is raised: code 0 shows as NONE but keeps the name none.
    for (ListEntry &entry : entries) entry.shown = entry.shown.toUpper();
    return entries;
}

}  // namespace

bool IsSensorFault(qint16 tenths)
{
    // The marker would read as -204.8 degrees, below the -200 a probe reaches, so it cannot hide a
    // real temperature.
    return tenths == SensorFault;
}

int ModuleBaudRate(int index)
{
    return index >= 0 && index < ModuleBaudRateCount ? kModuleBaudRates[index] : 0;
}

int ModuleBaudIndex(int rate)
{
    for (int i = 0; i < ModuleBaudRateCount; ++i) {
        if (kModuleBaudRates[i] == rate) return i;
    }
    return -1;
}

const QList<ModuleRegister> &ModuleRegisters()
{
    using K = RegisterKind;
    static const QList<ListEntry> types = Entries(kSensorTypes, kSensorTypes, SensorTypeCount);
    // Row order is also the order of printing. Rows that leave out the last fields get no entries
    // and a range of 0 to 0, so lowest and highest mean nothing for lists and temperatures.
    static const QList<ModuleRegister> registers = {
        {"ch1", Reg::Ch1Temp, K::Temperature, false, false},
        {"ch2", Reg::Ch2Temp, K::Temperature, false, false},
        {"offset1", Reg::Ch1Offset, K::Tenths, true, false, {}, MinOffsetTenths, MaxOffsetTenths},
        {"offset2", Reg::Ch2Offset, K::Tenths, true, false, {}, MinOffsetTenths, MaxOffsetTenths},
        {"type1", Reg::Ch1Type, K::List, true, false, types},
        {"type2", Reg::Ch2Type, K::List, true, false, types},
        {"address",
         Reg::StationAddress,
         K::Whole,
         true,
         true,
         {},
         MinStationAddress,
         MaxStationAddress},
        {"rate", Reg::BaudRate, K::List, true, true, RateEntries()},
        {"stop", Reg::StopBits, K::List, true, true,
         Entries(kStopBitsShown, kStopBitsNames, StopBitsCount)},
        {"parity", Reg::Parity, K::List, true, true, ParityEntries()},
        {"id", Reg::RandomId, K::Whole, false, false, {}, 0, 0xFFFF},
        {"module-temp", Reg::ModuleTemp, K::Temperature, false, false},
    };
    return registers;
}

QList<const ModuleRegister *> AllModuleRegisters()
{
    QList<const ModuleRegister *> all;
    // Bound by reference so that &r points into the lasting table, not at a copy.
    for (const ModuleRegister &r : ModuleRegisters()) all << &r;
    return all;
}

const ModuleRegister &RegisterAt(quint16 reg)
{
    for (const ModuleRegister &r : ModuleRegisters()) {
        if (r.reg == reg) return r;
    }
    // Callers must pass an address from the table; Reg::EnterSettings, for one, has no row, and
    // reaching this point is undefined behaviour.
    Q_UNREACHABLE();
}

QStringList ShownEntries(quint16 reg)
{
    QStringList shown;
    for (const ListEntry &entry : RegisterAt(reg).entries) shown << entry.shown;
    return shown;
}

QList<ReadBlock> PlanReads(const QList<const ModuleRegister *> &registers)
{
    QList<quint16> regs;
    for (const ModuleRegister *r : registers) regs << r->reg;
    // The loop compares each address with the last block only, so neighbours must come in
    // ascending order.
    std::sort(regs.begin(), regs.end());
    QList<ReadBlock> blocks;
    for (const quint16 reg : regs) {
        // For the whole table, 8 and 9 join into one block while 1, 3 and 5 stay apart, giving
        // eight reads for twelve registers. No input gives no blocks.
        if (!blocks.isEmpty() && blocks.last().first + blocks.last().count == reg)
            ++blocks.last().count;
        else blocks << ReadBlock{reg, 1};
    }
    return blocks;
}
