#pragma once
// The serial library of the system the program runs on: Qt SerialPort on Linux, the Win32
// communications API on Windows. Both take SetDevice(port, device) for a device given by path.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "serial/siowin32.h"
using SystemSio = SioWin32;
#else
#include "serial/sioqtserial.h"
using SystemSio = SioQtSerial;
#endif
