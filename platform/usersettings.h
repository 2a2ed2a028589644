#pragma once
// The tool's per-user settings store, the same keys on every system; the tool, kt84v-ctl,
// kt84v-sim and the tests all reach it here. On Linux it is the INI file
// $XDG_CONFIG_HOME/kt84v-tool/kt84v-tool.conf (without XDG_CONFIG_HOME ~/.config/...), read and
// written line by line (see settingsfile.h); on Windows the registry key
// HKEY_CURRENT_USER\Software\kt84v-tool\kt84v-tool, as QSettings keeps it (tests name another
// key under HKEY_CURRENT_USER in KT84V_SETTINGS_KEY). Three groups:
//   [Config]  ComPort, Baudrate: the port panel's list indexes at the last "打开", as decimal text;
//             Language: "zh" or "en", set by hand to override the system's language, never written;
//             SaveFolder: the folder of the file last chosen in a save dialog, where the next
//             starts;
//   [Ports]   COM1 ... COM100: a device that stands for that COM number (see porttable.h);
//   [Report]  By, Comment: the technician and the comment of the last test report, offered for
//             the next one (the window and kt84v-ctl alike).

#include <QString>
#include <memory>

class UserSettings
{
public:
    // Reads the store as it is now.
    UserSettings();
    ~UserSettings();

    // Where the store is, for messages: the file's path, or the registry key.
    static QString FileName();
    // False when the file is there but cannot be read whole (see settingsfile.h); the registry
    // is always whole.
    bool Whole() const;
    // The value of "Group/Key"; empty when the key is missing or cannot be read.
    QString Value(const QString &key) const;
    void SetValue(const QString &key, const QString &value);
    void Remove(const QString &key);
    // Writes the changes; false, writing nothing, when the store cannot take them.
    bool Save();

private:
    struct Store;
    std::unique_ptr<Store> store_;
};

// The port panel's selections at the last open: list indexes, as decimal text.
constexpr char ComPortKey[] = "Config/ComPort";
constexpr char BaudrateKey[] = "Config/Baudrate";
// Where the next save dialog starts.
constexpr char SaveFolderKey[] = "Config/SaveFolder";
// The last test report's technician and comment.
constexpr char ReportByKey[] = "Report/By";
constexpr char ReportCommentKey[] = "Report/Comment";
