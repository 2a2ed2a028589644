#include "platform/standardoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "platform/console.h"

std::optional<int> ReadStandardOptions(QCommandLineParser &parser, UsageHelp help)
{
    UseStartingConsole();
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(parser, parser.errorText(), help);
    // The help option brings --help-all, for Qt's own options too; the programs take none of them.
    if (parser.isSet("help") || parser.isSet("help-all")) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet("version")) {
        std::printf("%s %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                    qUtf8Printable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

int UsageError(const QCommandLineParser &parser, const QString &error, UsageHelp help)
{
    const QString name = QCoreApplication::applicationName();
    const QString after = help == UsageHelp::Whole ? parser.helpText()
                                                   : QStringLiteral("Try '%1 --help'.\n").arg(name);
    std::fprintf(stderr, "%s: %s\n%s", qUtf8Printable(name), qUtf8Printable(error),
                 qUtf8Printable(after));
    return 1;
}
