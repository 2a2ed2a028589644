/*
 * Registers the options a command line may hold and hands the parser to ReadStandardOptions, whose
 * status, if any, ends the tool at once; after that any positional argument is a usage error, and
 * an empty result lets the tool go on. Name and version are set first because the parser's help
 * and version texts use them.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "platform/standardoptions.h"

std::optional<int> ReadCommandLine()
{
    QCoreApplication::setApplicationName("kt84v-tool");
    QCoreApplication::setApplicationVersion(KT84V_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "KT84-V 调试软件: 经串口 (Modbus RTU) 配置和测试 KT84-V 温度变送模块."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The options the window's QApplication takes for itself (-platform offscreen, -style
    // Fusion, ...) are accepted here and left to it; the help does not list them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QStringList withValue = {
        "platform",        "platformpluginpath", "platformtheme", "plugin",
        "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
        "display",         "geometry",           "style",         "stylesheet"};
    for (const QString &name : withValue + QStringList{"reverse", "widgetcount"}) {
        QCommandLineOption option(name);
        // A value name makes the option take a value: "-style Fusion" uses up "Fusion", which
        // would otherwise remain as a positional argument and be refused below.
        if (withValue.contains(name)) option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    if (const auto status = ReadStandardOptions(parser)) return status;
    const QStringList arguments = parser.positionalArguments();
    if (!arguments.isEmpty()) {
        return UsageError(
            parser,
            QCoreApplication::translate("CommandLine", "多余的参数: %1").arg(arguments.first()));
    }
    return std::nullopt;
}
