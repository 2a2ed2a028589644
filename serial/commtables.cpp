/*
 * Maps baud rates to the library's codes and back through a table of texts, and takes mode and
 * flow words apart by their bits. Both rate lookups fill the table first, so they need no set-up
 * call; the decoders and the character time use no shared state.
 */
#include "serial/commtables.h"

#include <QString>
#include <mutex>

namespace {

// Held as texts, as the library's own table is, so that GetBaudCode compares numbers.
QString g_baudTable[BaudTableSize];
int g_fills = 0;
std::once_flag g_filled;

}  // namespace

void InitCommTables()
{
    // Once, whichever comes first: kt84v-serve opens a port object in each line's thread.
    std::call_once(g_filled, [] {
        static const char *const rates[BaudTableSize] = {
            "50",    "75",    "110",    "134",    "150",    "300",   "600",
            "1200",  "1800",  "2400",   "4800",   "7200",   "9600",  "19200",
            "38400", "57600", "115200", "230400", "460800", "921600"};
        for (int code = 0; code < BaudTableSize; ++code)
            g_baudTable[code] = QString::fromLatin1(rates[code]);
        ++g_fills;
    });
}

int CommTableFills()
{
    return g_fills;
}

int GetBaudCode(int baudrate)
{
    // Waits while another thread is filling, so the search sees a complete table.
    InitCommTables();
    for (int code = 0; code < BaudTableSize; ++code) {
        // 9600 gives 12, its index. The empty test keeps a rate of 0 from matching an unfilled
        // slot, as toInt gives 0 for an empty text.
        if (!g_baudTable[code].isEmpty() && g_baudTable[code].toInt() == baudrate) return code;
    }
    return -1;
}

int GetBaudRate(int baudcode)
{
    InitCommTables();
    if (baudcode < 0 || baudcode >= BaudTableSize) return 0;
    return g_baudTable[baudcode].toInt();
}

std::optional<LineMode> DecodeLineMode(int mode)
{
    LineMode line{5 + (mode & 3), (mode & STOP_2) != 0, LineMode::NoParity};
    // P_EVEN (24) has both parity bits set, so it serves as the mask: 16 alone reaches the
    // default.
    switch (mode & P_EVEN) {
        case P_NONE:
            return line;
        case P_ODD:
            line.parity = LineMode::OddParity;
            return line;
        case P_EVEN:
            line.parity = LineMode::EvenParity;
            return line;
        default:
            return std::nullopt;
    }
}

FlowMode DecodeFlowMode(int mode)
{
    if (mode & 3) return FlowMode::Hardware;
    if (mode & 12) return FlowMode::XonXoff;
    return FlowMode::None;
}

double CharTimeMs(int baudrate, double stopBits, bool parity)
{
    if (baudrate <= 0) return 0;
    return (1 + 8 + (parity ? 1 : 0) + stopBits) * 1000.0 / baudrate;
}
