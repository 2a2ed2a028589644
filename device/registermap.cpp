#include "device/registermap.h"

namespace {
constexpr int kModuleBaudRates[ModuleBaudRateCount] = {300,   600,   1200,  2400,  4800,  9600,
                                                       19200, 38400, 43000, 56000, 57600, 115200};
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
