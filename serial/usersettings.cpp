/*
 * Opens the per-user store and keeps it from being rewritten after a partial read.
 * OpenUserSettingsToWrite first has UnreadableSettingsFile compare the file's raw text with what
 * QSettings found in it. It hands out a store only when that check names no file.
 */
#include "serial/usersettings.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>

std::unique_ptr<QSettings> OpenUserSettings()
{
    // Organisation and application are both the tool's name: kt84v-tool/kt84v-tool.conf, so
    // that kt84v-sim and the tests reach the same store as the tool.
    const QString name = QString::fromLatin1(SettingsName);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, name, name);
}

QString UnreadableSettingsFile()
{
    const auto settings = OpenUserSettings();
    QFile file(settings->fileName());
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return file.fileName();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(file.readAll());
    if (utf8.hasError()) return file.fileName();
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != '\t' && c != '\r' && c != '\n')
            return file.fileName();
    }
    QString group;
    QSet<QString> keys;  // group and key, a line end between: neither holds one
    // A CR becomes a LF first, so a CRLF file merely gains blank lines, which are skipped.
    for (const QString &line : text.replace('\r', '\n').split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';')) continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) group = trimmed;
        else if (trimmed.contains('='))
            keys.insert(group + '\n' + trimmed.section('=', 0, 0).trimmed());
        else return file.fileName();
    }
    // A key that is repeated within its group is one entry in the set: two ComPort lines under
    // [Config] count as one, as they do in allKeys().
    if (settings->status() != QSettings::NoError || settings->allKeys().size() != keys.size())
        return file.fileName();
    return {};
}

std::unique_ptr<QSettings> OpenUserSettingsToWrite()
{
    if (!UnreadableSettingsFile().isEmpty()) return nullptr;
    return OpenUserSettings();
}
