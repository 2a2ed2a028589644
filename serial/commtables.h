#pragma once
// Rate and character-format codes of the serial library: the rate is passed as a code (its
// position in the baud table), the format as one mode word ORed from the codes below.

#include <QtGlobal>
#include <optional>

constexpr qint16 BIT_8 = 3;  // 8 data bits (5, 6 and 7 would be 0, 1 and 2)
constexpr qint16 STOP_1 = 0;
constexpr qint16 STOP_2 = 4;
constexpr qint16 P_NONE = 0;
constexpr qint16 P_ODD = 8;
constexpr qint16 P_EVEN = 24;

// A mode word taken apart, for each adapter to set its own way; none for a parity code that is
// neither none, odd nor even.
struct LineMode {
    enum Parity { NoParity, OddParity, EvenParity };
    int dataBits;
    bool twoStopBits;
    Parity parity;
};
std::optional<LineMode> DecodeLineMode(int mode);

// sio_flowctrl's mode: CTS/RTS (its two low bits) before XON/XOFF (the next two).
enum class FlowMode { None, XonXoff, Hardware };
FlowMode DecodeFlowMode(int mode);

constexpr int BaudTableSize = 20;

// Fills the process-wide baud table unless it is filled already, from any thread; the lookups
// below call it.
void InitCommTables();

// How many times the table has been filled in this process (1 once any port object exists or a
// lookup has been made).
int CommTableFills();

// The code of a rate, or -1 when the table has no such rate.
int GetBaudCode(int baudrate);

// The rate of a code, or 0 for a code outside the table.
int GetBaudRate(int baudcode);

// Time of one character on the line, in ms: a start bit, 8 data bits, the parity bit if there is
// one and the stop bits. 0 for a rate that is not above 0.
double CharTimeMs(int baudrate, double stopBits, bool parity);
