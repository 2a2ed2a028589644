#pragma once
// How the system names its serial devices and what it says of them: the one place where Linux
// and Windows differ in that (systemports_unix.cpp, systemports_win.cpp).

#include <QString>

// The device of port n (1-100) by the built-in table: on Linux 1-4 /dev/ttyS0-3, 5-12
// /dev/ttyUSB0-7, 13-16 /dev/ttyACM0-3, 17-20 /dev/ttyAMA0-3, 21-100 /dev/ttyUSB8-87; on Windows
// the system's own "COMn".
QString SystemPortDevice(int port);

// What to show of a device beside its COM number: on Linux its path, on Windows the description
// Windows gives it ("USB Serial Port"), or its name when it gives none.
QString DeviceDescription(const QString &device);

// The group that owns a device node (Linux), for telling a user which group to join; empty
// where the system has none or the device is gone.
QString DeviceGroup(const QString &device);
