#pragma once
// The KT84-V's registers as the tool reaches them, and the codes kept in them.

#include <QtGlobal>

namespace Reg {
constexpr quint16 StationAddress = 0x0001;  // unsigned
constexpr quint16 BaudRate = 0x0003;        // index into ModuleBaudRates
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

// Station addresses a module can have; a request to address 0 is answered by every module.
constexpr int MinStationAddress = 1;
constexpr int MaxStationAddress = 247;

// Offsets the module accepts, in tenths: -12.8 to 12.7.
constexpr int MinOffsetTenths = -128;
constexpr int MaxOffsetTenths = 127;

// How many codes the list registers have.
constexpr int StopBitsCount = 3;
constexpr int ParityCount = 3;
// The parity codes by the names the command lines give them.
inline constexpr const char *ParityNames[ParityCount] = {"none", "odd", "even"};
constexpr int SensorTypeCount = 2;

// Rate of each index of the module's baud-rate register; 43000 and 56000 are indices 8 and 9.
constexpr int ModuleBaudRateCount = 12;
int ModuleBaudRate(int index);  // 0 for an index out of range
int ModuleBaudIndex(int rate);  // -1 for a rate not in the list
