#include "translations/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/usersettings.h"

namespace {

// The interface languages as the C library takes them: it reads no LANGUAGE in the C and POSIX
// locales, which are Chinese here.
QStringList SystemUiLanguages()
{
    const QLocale system = QLocale::system();
    return system.name() == QLatin1String("C") ? QStringList() : system.uiLanguages();
}

}  // namespace

UiLanguage ChooseLanguage(const QStringList &uiLanguages, const QString &configured)
{
    if (configured == QLatin1String("en")) return UiLanguage::English;
    if (!configured.isEmpty()) return UiLanguage::Chinese;  // "zh", or a value it does not know
    for (const QString &language : uiLanguages) {
        const QString primary = language.section(QLatin1Char('-'), 0, 0).toLower();
        if (primary == QLatin1String("zh")) return UiLanguage::Chinese;
        if (primary == QLatin1String("en")) return UiLanguage::English;
    }
    return UiLanguage::Chinese;
}

namespace {

// They outlive every application object, of which a program may make more than one.
QTranslator &Own()
{
    static QTranslator own;
    return own;
}
QTranslator &QtOwn()
{
    static QTranslator qt;
    return qt;
}

void RemoveTranslations(QCoreApplication &app)
{
    app.removeTranslator(&Own());
    app.removeTranslator(&QtOwn());
}

}  // namespace

UiLanguage InstallTranslations(QCoreApplication &app)
{
    QTranslator &own = Own();
    QTranslator &qt = QtOwn();
    RemoveTranslations(app);
    const UiLanguage language =
        ChooseLanguage(SystemUiLanguages(), UserSettings().Value(LanguageKey));
    // The texts are Chinese in the sources: English is ours, Chinese is only Qt's own.
    if (language == UiLanguage::English) {
        if (own.load(QStringLiteral(":/translations/kt84v-tool_en.qm")))
            app.installTranslator(&own);
    } else if (qt.load(QStringLiteral("qtbase_zh_CN"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
               qt.load(QStringLiteral(":/translations/qtbase_zh_CN.qm"))) {
        // The system's Qt texts, or on Windows the copy compiled in.
        app.installTranslator(&qt);
    }
    return language;
}

ScopedTranslations::ScopedTranslations(QCoreApplication &app) : app_(app)
{
    InstallTranslations(app_);
}

ScopedTranslations::~ScopedTranslations()
{
    RemoveTranslations(app_);
}
