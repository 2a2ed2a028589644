#pragma once
// Port numbers n (COMn) and the devices they stand for: a built-in table, and the mappings of
// the settings store's "Ports" group over it.

#include <QString>

constexpr int MaxPortNumber = 100;
constexpr int LastSearchedPort = 16;  // the search walks COM1 to this one

// The device of port n by the built-in table: on Linux 1-4 /dev/ttyS0-3, 5-12 /dev/ttyUSB0-7,
// 13-16 /dev/ttyACM0-3, 17-20 /dev/ttyAMA0-3, 21-100 /dev/ttyUSB8-87; on Windows "COMn".
// Empty for a number outside 1-100.
QString DefaultPortDevice(int port);

// The device of port n in device: the settings' "Ports/COMn" when it is set, otherwise the
// table's. SIO_OK; SIO_NODEVICE for a number outside 1-100; SIO_NOMAPPING when the settings file
// cannot be read whole and no "Ports/COMn" could be read from it.
int FindPortDevice(int port, QString &device);
// The same device, for showing; empty where FindPortDevice finds none.
QString PortDevice(int port);

// "COMn", the name the user sees for port n.
QString PortName(int port);
// The n of a name "COMn" for a port 1-100, in any letter case and with up to three digits
// ("com07" is 7); 0 for any other text.
int PortNumberOf(const QString &name);

// The group that owns a device node (Linux), for telling a user which group to join; empty
// where the platform has none or the device is gone.
QString DeviceGroup(const QString &device);
