#pragma once
// Port numbers n (COMn) and the devices they stand for, and the per-user settings store.

#include <QString>
#include <memory>

class QSettings;

constexpr int MaxPortNumber = 100;
constexpr int LastSearchedPort = 16;  // the search walks COM1 to this one

// The per-user settings store of the tool, named as its program: groups "Config" and "Ports".
constexpr char SettingsName[] = "kt84v-tool";
std::unique_ptr<QSettings> OpenUserSettings();
// The store's file when it is there but cannot be read whole; empty when it is missing or sound.
// Qt says nothing of what it skips (its status stays NoError even where a lone '"' takes the rest
// of the file for one value), and writes back only what it read, so we check: the file is
// UTF-8 with no control characters but tab, CR and LF; each line that is not blank or a
// comment (';', as for Qt: it takes "#a=b" for a key) is a "[group]" or holds a '='; Qt's
// status is NoError and Qt found as many distinct keys as those lines hold.
QString UnreadableSettingsFile();
// The store for a change; null when UnreadableSettingsFile() names its file, which is then kept
// as it is. A missing file is created.
std::unique_ptr<QSettings> OpenUserSettingsToWrite();
// The port panel's selections at the last open: list indexes, as decimal text.
constexpr char ComPortKey[] = "Config/ComPort";
constexpr char BaudrateKey[] = "Config/Baudrate";

// The device of port n by the built-in table: on Linux 1-4 /dev/ttyS0-3, 5-12 /dev/ttyUSB0-7,
// 13-16 /dev/ttyACM0-3, 17-20 /dev/ttyAMA0-3, 21-100 /dev/ttyUSB8-87; on Windows "COMn".
// Empty for a number outside 1-100.
QString DefaultPortDevice(int port);

// The device of port n: the settings' "Ports/COMn" when it is set, otherwise the table's.
QString PortDevice(int port);

// "COMn", the name the user sees for port n.
QString PortName(int port);

// The group that owns a device node (Linux), for telling a user which group to join; empty
// where the platform has none or the device is gone.
QString DeviceGroup(const QString &device);
