#include <QMap>
#include <QSettings>
#include <optional>

#include "platform/usersettings.h"

// Changes wait here until Save, as in the file: QSettings would write them at any time.
struct UserSettings::Store {
    QSettings registry{UserSettings::FileName(), QSettings::NativeFormat};
    QMap<QString, std::optional<QString>> changes;  // nothing: removed
};

UserSettings::UserSettings() : store_(std::make_unique<Store>()) {}
UserSettings::~UserSettings() = default;

QString UserSettings::FileName()
{
    // Tests keep to a key of their own, as they set XDG_CONFIG_HOME on Linux.
    const QString forTests = qEnvironmentVariable("KT84V_SETTINGS_KEY");
    return QStringLiteral("HKEY_CURRENT_USER\\") +
           (forTests.isEmpty() ? QStringLiteral("Software\\kt84v-tool\\kt84v-tool") : forTests);
}

bool UserSettings::Whole() const
{
    return true;
}

QString UserSettings::Value(const QString &key) const
{
    const auto change = store_->changes.constFind(key);
    if (change != store_->changes.cend()) return change->value_or(QString());
    return store_->registry.value(key).toString();
}

void UserSettings::SetValue(const QString &key, const QString &value)
{
    store_->changes[key] = value;
}

void UserSettings::Remove(const QString &key)
{
    store_->changes[key] = std::nullopt;
}

bool UserSettings::Save()
{
    QSettings &registry = store_->registry;
    for (auto change = store_->changes.cbegin(); change != store_->changes.cend(); ++change) {
        if (*change) registry.setValue(change.key(), **change);
        else registry.remove(change.key());
    }
    store_->changes.clear();
    registry.sync();
    return registry.status() == QSettings::NoError;
}
