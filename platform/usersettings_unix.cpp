/*
 * Hands each settings call to a SettingsFile that is constructed, with the path from FileName,
 * along with the UserSettings; changes go through its SetValue and Remove, then Save.
 */
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/settingsfile.h"
#include "platform/usersettings.h"

struct UserSettings::Store {
    SettingsFile file{UserSettings::FileName()};
};

UserSettings::UserSettings() : store_(std::make_unique<Store>()) {}
// Defined here, where Store is a complete type, as unique_ptr needs in order to delete it.
UserSettings::~UserSettings() = default;

QString UserSettings::FileName()
{
    // Where QSettings kept it, organisation and application both the tool's name; absolute, as
    // QSettings made a relative XDG_CONFIG_HOME.
    return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QLatin1String("/kt84v-tool/kt84v-tool.conf"))
        .absoluteFilePath();
}

bool UserSettings::Whole() const
{
    return store_->file.Whole();
}

QString UserSettings::Value(const QString &key) const
{
    return store_->file.Value(key);
}

void UserSettings::SetValue(const QString &key, const QString &value)
{
    store_->file.SetValue(key, value);
}

void UserSettings::Remove(const QString &key)
{
    store_->file.Remove(key);
}

bool UserSettings::Save()
{
    return store_->file.Save();
}
