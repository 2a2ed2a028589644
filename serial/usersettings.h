#pragma once
// The tool's per-user settings store (QSettings, native format: on Linux
// $XDG_CONFIG_HOME/kt84v-tool/kt84v-tool.conf). The tool, kt84v-sim and the tests all reach it
// here. Two groups:
//   [Config]  ComPort, Baudrate: the port panel's list indexes at the last "打开", as decimal text;
//             Language: "zh" or "en", set by hand to override the system's language, never written;
//   [Ports]   COM1 ... COM100: a device path that stands for that COM number (see porttable.h).
// Nothing else is kept. A file that cannot be read whole is never written over.

#include <QString>
#include <memory>

class QSettings;

// The store, named as the tool's program.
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
