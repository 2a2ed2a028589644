#pragma once
// The language of the tool's texts: Chinese, the texts' own, unless the user's interface
// languages prefer English or the settings ask for it; Qt's own texts follow.

#include <QString>
#include <QStringList>

class QCoreApplication;

enum class UiLanguage { Chinese, English };

// [Config] Language: "zh" or "en" overrides the system's choice.
constexpr char LanguageKey[] = "Config/Language";

// English when configured is "en", or when nothing is configured and an English entry comes
// before any Chinese one in uiLanguages (as QLocale::uiLanguages() lists them, the most wanted
// first); Chinese otherwise, for a configured value it does not know too.
UiLanguage ChooseLanguage(const QStringList &uiLanguages, const QString &configured);

// Chooses the language from the system and the settings and installs its translators in app:
// the tool's English, or Qt's own Chinese. Call once, right after app is made.
UiLanguage InstallTranslations(QCoreApplication &app);

// The translators installed for as long as it lives, and none after: for what speaks the
// window's language in a program whose own messages, the system's reasons among them, stay
// English (kt84v-ctl's test report).
class ScopedTranslations
{
public:
    explicit ScopedTranslations(QCoreApplication &app);
    ~ScopedTranslations();
    ScopedTranslations(const ScopedTranslations &) = delete;
    ScopedTranslations &operator=(const ScopedTranslations &) = delete;

private:
    QCoreApplication &app_;
};
