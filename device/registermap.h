#pragma once
// The KT84-V's registers as the tool reaches them, and the codes kept in them.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace Reg {
constexpr quint16 StationAddress = 0x0001;  // unsigned
constexpr quint16 BaudRate = 0x0003;        // index into the module's rates
constexpr quint16 ModuleTemp = 0x0005;      // signed tenths of a degree
constexpr quint16 StopBits = 0x0008;        // 0 "1.0", 1 "1.5", 2 "2.0"
constexpr quint16 Parity = 0x0009;          // 0 none, 1 odd, 2 even
constexpr quint16 RandomId = 0x0021;        // unsigned
constexpr quint16 Ch1Temp = 0x0028;         // signed tenths of a degree Celsius
constexpr quint16 Ch2Temp = 0x0029;
constexpr quint16 EnterSettings = 0x010A;  // written with 1
constexpr quint16 Ch1Offset = 0x01F4;      // signed tenths
constexpr quint16 Ch2Offset = 0x01F5;
constexpr quint16 Ch1Type = 0x0258;  // 0 PT100, 1 PT1000
constexpr quint16 Ch2Type = 0x0259;
}  // namespace Reg

namespace Fn {
constexpr quint8 ReadRegisters = 0x03;
constexpr quint8 WriteRegister = 0x06;
constexpr quint8 WriteRegisters = 0x10;
constexpr quint8 ExceptionFlag = 0x80;
}  // namespace Fn

// Exception codes of an answer whose function code has ExceptionFlag set.
namespace Exc {
constexpr quint8 IllegalFunction = 0x01;
constexpr quint8 IllegalAddress = 0x02;
constexpr quint8 IllegalValue = 0x03;
constexpr quint8 DeviceFailure = 0x04;
}  // namespace Exc

// A temperature register holds this when its sensor is open or faulty.
constexpr qint16 SensorFault = -2048;
bool IsSensorFault(qint16 tenths);
// The temperatures a PT100 or PT1000 probe reaches, in tenths: -200 to 850 degrees.
constexpr int MinSensorTenths = -2000;
constexpr int MaxSensorTenths = 8500;

// Station addresses a module can have; a request to address 0 is answered by every module.
constexpr int MinStationAddress = 1;
constexpr int MaxStationAddress = 247;

// Offsets the module accepts, in tenths: -12.8 to 12.7.
constexpr int MinOffsetTenths = -128;
constexpr int MaxOffsetTenths = 127;

// Rate of each index of the module's baud-rate register.
constexpr int ModuleBaudRateCount = 12;
int ModuleBaudRate(int index);  // 0 for an index out of range
int ModuleBaudIndex(int rate);  // -1 for a rate not in the list
// A rate of the module that the tool offers no line at: the window's list falls back from it and
// the search passes it by.
constexpr int ShunnedModuleRate = 43000;

enum class RegisterKind {
    Temperature,  // signed tenths of a degree Celsius, or SensorFault
    Tenths,       // signed tenths within lowest-highest, no fault marker: an offset
    List,         // an index into the register's entries
    Whole,        // an unsigned whole number within lowest-highest
};

// A list register's entry: as the window's list shows it, and as kt84v-ctl names it.
struct ListEntry {
    QString shown;
    QString name;
};

struct ModuleRegister {
    const char *name;  // kt84v-ctl's
    quint16 reg;
    RegisterKind kind;
    bool writable;
    bool lineSetting;  // taken by the module after its answer: the line changes with it
    QList<ListEntry> entries = {};
    int lowest = 0;
    int highest = 0;
};

// The registers that hold a value, in the order kt84v-ctl's `read all` prints them.
const QList<ModuleRegister> &ModuleRegisters();
// Each of them, for a read of the module's whole state (PlanReads).
QList<const ModuleRegister *> AllModuleRegisters();
// One of the registers above.
const ModuleRegister &RegisterAt(quint16 reg);
// The window's texts of a list register's entries.
QStringList ShownEntries(quint16 reg);

// How many codes the list registers have.
constexpr int StopBitsCount = 3;
constexpr int ParityCount = 3;
// The parity codes by the names the command lines give them.
inline constexpr const char *ParityNames[ParityCount] = {"none", "odd", "even"};
constexpr int SensorTypeCount = 2;

// One read request: count registers from first.
struct ReadBlock {
    quint16 first;
    int count;
};
// As few reads as fetch the registers: neighbours in one, never a register the module lacks.
QList<ReadBlock> PlanReads(const QList<const ModuleRegister *> &registers);
