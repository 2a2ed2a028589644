// kt84v-ctl: reads, writes and verifies KT84-V modules by register name, and finds every module
// on a line, for scripts and production lines.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <iterator>

#include "ctl/commands.h"
#include "ctl/reportlaunch.h"
#include "device/calibration.h"
#include "device/names.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "platform/standardoptions.h"
#include "platform/stopsignals.h"
#include "report/testreport.h"

namespace {

// Keep this text plain ASCII: AddOptions reads it as Latin-1, where a UTF-8 letter outside ASCII
// would come out as several characters.
constexpr char kDescription[] = R"(Reads, writes and verifies KT84-V modules from the command line.

Commands:
  read NAME...          print registers: ch1 ch2 temps offset1 offset2 offsets type1 type2
                        types address rate stop parity id module-temp all
  write NAME=VALUE...   write and read back: offset1=-0.5 type2=PT1000 address=7 rate=19200
                        stop=2 parity=even (line settings last); --from FILE, --no-verify;
                        a new address that another module answers at is refused (--force);
                        --from FILE --address-from N: the single module on the line gets the
                        file and address N, which is printed
  enter-setup           put the module into setup mode
  scan                  find every module: --ports, --rates, --addresses, --csv
  monitor [NAME...]     read at a steady interval (--interval 0: back to back): --interval,
                        --count, --csv
  calibrate ch1|ch2     sample the channel against a reference thermometer and propose the
                        offset that corrects it: --reference, --samples, --interval; --write
                        writes it, reads it back and samples again against --tolerance
  report --out FILE     sample both channels, read the module and write a PDF test report:
                        --by, --comment (both kept for the next report), --count, --interval

Exit status: 0 ok, 1 usage or a bad value, 2 the port cannot be opened or went away,
3 no answer, 4 an exception or a bad answer (calibrate: a broken probe, unstable readings, an
offset out of range), 5 a written value read back differently, 6 a calibrated channel outside
its tolerance, 7 an output (standard output, a --csv or --out file) cannot be written,
130 interrupted (scan: what was found before is printed and saved; report: a counted run cut
short is written with the samples taken).)";

// What main needs to check a command line before it runs anything: the name, whether words may
// follow it and which options belong to it.
struct Command {
    const char *name;
    bool arguments;       // takes names, pairs or a channel
    QStringList options;  // the command's own options
};

// An option that several commands take stands in the row of each. One that stands in no row, such
// as port or retries, is accepted with every command. A new command needs a row here and a branch
// in RunCommand, where a name without a branch ends up as monitor.
const QList<Command> kCommands = {
    {"read", true, {"json"}},
    {"write", true, {"json", "from", "line-settings", "no-verify", "force", "address-from"}},
    {"enter-setup", false, {}},
    {"scan", false, {"json", "ports", "rates", "addresses", "csv"}},
    {"monitor", true, {"interval", "count", "csv"}},
    {"calibrate", true, {"json", "interval", "reference", "samples", "tolerance", "write"}},
    {"report", false, {"out", "by", "comment", "interval", "count"}},
};

// An entry with a value name takes a value; one without is a flag, read with isSet. A default
// given here is what value() returns when the option is absent, while isSet stays false. The
// checks in main and ReadCount depend on that difference.
void AddOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"port",
         "COMn (mapped as the window maps it), a device path, or a device server: "
         "tcp://HOST:PORT (raw) or rfc2217://HOST:PORT; default COM1.",
         "port", "COM1"},
        {"baud", "Line rate; default 9600.", "rate", "9600"},
        {"stop", "Stop bits, 1 or 2; default 1.", "bits", "1"},
        {"parity", "none, odd or even; default none.", "parity", "none"},
        {"address",
         "Station address, 1-247, or 0 for whichever module is on the line; "
         "default 1.",
         "n", "1"},
        {"timeout",
         "Answer time-out in ms; default: the frames' time at the rate + 100 ms "
         "(+ 1500 ms through a device server).",
         "ms"},
        {"retries", "Requests sent again after a missing or bad answer; default 0.", "n", "0"},
        {"json", "Print JSON (read, write, scan, calibrate)."},
        {"from", "write: the settings of a JSON file as 'read all --json' prints it.", "file"},
        {"line-settings", "write --from: the file's address, rate, stop and parity too."},
        {"no-verify", "write: do not read back what was written."},
        {"force", "write: a new address even when another module answers at it."},
        {"address-from",
         "write --from: the single module on the line (station 0) gets the file and address n; "
         "the address given is printed.",
         "n"},
        {"ports",
         "scan: ports, e.g. COM1-16, /dev/ttyUSB0, rfc2217://10.0.0.5:4001 "
         "(comma-separated or repeated); "
         "default --port.",
         "ports"},
        {"rates", "scan: all, or rates, e.g. 9600,19200; default all.", "rates", "all"},
        {"addresses", "scan: addresses, e.g. 1-247 or 1,2,7; default 1-247.", "list", "1-247"},
        {"csv", "scan, monitor: also write the results to this CSV file.", "file"},
        {"interval",
         "monitor, calibrate, report: seconds between samples, 0 for each as soon as the one "
         "before has ended; default 1.",
         "s", "1"},
        {"count",
         "monitor, report: samples to take, 0 until Ctrl+C; default 0 (monitor), 20 (report).", "n",
         "0"},
        {"reference", "calibrate: the reference thermometer's temperature in degrees Celsius.",
         "T"},
        {"samples", "calibrate: readings to take, 2-1000, before and after a write; default 20.",
         "n", QString::number(DefaultCalibrationSamples)},
        {"tolerance",
         "calibrate --write: how far, in degrees, the channel may miss the reference afterwards, "
         "0.1-10; default 0.2.",
         "D", "0.2"},
        {"write", "calibrate: write the proposed offset and check the channel with it."},
        {"out", "report: the PDF file to write.", "file"},
        {"by", "report: who made it; default the last report's.", "name"},
        {"comment", "report: a comment, e.g. the probe or the bath; default the last report's.",
         "text"},
    });
    parser.addPositionalArgument("command",
                                 "read, write, enter-setup, scan, monitor, calibrate or report.");
    parser.addPositionalArgument("arguments",
                                 "The command's names, NAME=VALUE pairs or channel (calibrate).",
                                 "[arguments...]");
}

// A command line that does not hold: the one line that names the mistake, and where the help
// is, which is too long to follow it.
int CommandLineError(const QCommandLineParser &parser, const QString &error)
{
    return UsageError(parser, error, UsageHelp::Pointer);
}

// "--address: 300 is not a station address (0-247)".
QString BadValue(const QCommandLineParser &parser, const QString &option, const QString &what)
{
    // The option's name serves both for the message and to look up the text that was typed, so it
    // must be one that AddOptions declares.
    return QStringLiteral("--%1: %2 is not %3").arg(option, parser.value(option), what);
}

// --interval as a number of milliseconds; false with error set.
bool ReadInterval(const QCommandLineParser &parser, int &intervalMs, QString &error)
{
    bool ok = false;
    const double seconds = parser.value("interval").toDouble(&ok);
    // Written as the negation of what is allowed, so that a NaN, for which every comparison is
    // false, is refused as well. 0 passes by itself, while 0.01 lies in the gap below 0.05 and is
    // refused. The upper limit gives 86,400,000 ms, which fits an int.
    if (!ok || !(seconds == 0 || (seconds >= 0.05 && seconds <= 86400))) {
        error = BadValue(parser, "interval", "an interval (0, or 0.05-86400 seconds)");
        return false;
    }
    // Rounded and not cut, because most decimal fractions have no exact binary form and a product
    // just below a whole number would lose a millisecond.
    intervalMs = qRound(seconds * 1000);
    return true;
}

// calibrate's channel and options; false with error set.
bool ReadCalibrateOptions(const QCommandLineParser &parser, const QStringList &arguments,
                          CalibrateOptions &calibrate, QString &error)
{
    const QStringList channels = {"ch1", "ch2"};
    // The size is tested first, since first() must not be called on an empty list.
    if (arguments.size() != 1 || !channels.contains(arguments.first())) {
        error = QStringLiteral("name one channel, ch1 or ch2");
        return false;
    }
    // The position in channels gives the number: ch2 is at index 1 and becomes channel 2. The
    // order of that list therefore matters.
    calibrate.channel = int(channels.indexOf(arguments.first())) + 1;
    // The reference has no default, so a missing one gets its own message in place of a complaint
    // about an empty number.
    if (!parser.isSet("reference")) {
        error = QStringLiteral("--reference is needed: the reference thermometer's temperature");
        return false;
    }
    // The check stores the reference and tells text that is no number from a temperature out of
    // range, so that each gets its own message.
    switch (CheckReference(parser.value("reference"), calibrate.referenceHundredths)) {
        case ReferenceCheck::Ok:
            break;
        case ReferenceCheck::NotANumber:
            error = BadValue(parser, "reference", "a number");
            return false;
        case ReferenceCheck::OutOfRange:
            // The limits are kept in tenths of a degree; the integer division shows them as whole
            // degrees.
            error = BadValue(parser, "reference",
                             QStringLiteral("within the probes' range (%1 to %2 degrees)")
                                 .arg(MinSensorTenths / 10)
                                 .arg(MaxSensorTenths / 10));
            return false;
    }
    if (!ParseWhole(parser.value("samples"), MinCalibrationSamples, MaxCalibrationSamples,
                    calibrate.samples)) {
        error = BadValue(parser, "samples",
                         QStringLiteral("a number of samples (%1-%2)")
                             .arg(MinCalibrationSamples)
                             .arg(MaxCalibrationSamples));
        return false;
    }
    double tolerance = 0;
    // tolerance starts at 0, so the conversion below has a defined input even when the text is no
    // number; isNumber then decides. The range is tested on the hundredths, the very value the
    // calibration compares with, and not on the typed number.
    const bool isNumber = ReadNumber(parser.value("tolerance"), tolerance);
    calibrate.toleranceHundredths = Hundredths(tolerance);
    if (!isNumber || calibrate.toleranceHundredths < MinToleranceHundredths ||
        calibrate.toleranceHundredths > MaxToleranceHundredths) {
        // Divided by 100.0 and not by 100: an integer division would show a limit of 0.1 degrees
        // as 0.
        error = BadValue(parser, "tolerance",
                         QStringLiteral("a tolerance (%1-%2 degrees)")
                             .arg(MinToleranceHundredths / 100.0)
                             .arg(MaxToleranceHundredths / 100.0));
        return false;
    }
    calibrate.write = parser.isSet("write");
    // Comes last and sets the result: what was read before it has already passed.
    return ReadInterval(parser, calibrate.intervalMs, error);
}

// --count as a number of samples, count left as it is when it is not given; false with error set.
bool ReadCount(const QCommandLineParser &parser, int &count, QString &error)
{
    // The parser's default for count is 0, which means until Ctrl+C. Leaving here keeps the
    // caller's own default instead: 20 for a report, 0 for the monitor.
    if (!parser.isSet("count")) return true;
    // The limit of 1 << 30, or 1,073,741,824, leaves room in an int, so the monitor's sample + 1
    // cannot overflow.
    if (ParseWhole(parser.value("count"), 0, 1 << 30, count)) return true;
    error = BadValue(parser, "count", "a number of samples (0 or more)");
    return false;
}

// --by or --comment, trimmed as the window trims them; none when not given. False with error set.
bool ReadReportText(const QCommandLineParser &parser, const QString &option, int longest,
                    std::optional<QString> &text, QString &error)
{
    // Leaves text without a value, which stands for the last report's. An option given as blanks
    // is another case: it trims to an empty string, and text then holds that.
    if (!parser.isSet(option)) return true;
    // Trimmed before the checks, so blanks around the text do not count towards its length and a
    // line break at its end is not refused.
    const QString given = parser.value(option).trimmed();
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (given.size() > longest) {
        error = QStringLiteral("--%1 is %2 characters long, more than the %3 a report takes")
                    .arg(option)
                    .arg(given.size())
                    .arg(longest);
        return false;
    }
    // A line of the report's header each: a line break or a tab would break its layout.
    if (std::any_of(given.begin(), given.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        error = QStringLiteral("--%1 holds a control character").arg(option);
        return false;
    }
    text = given;
    return true;
}

// report's options; false with error set.
bool ReadReportOptions(const QCommandLineParser &parser, const CtlOptions &options,
                       ReportOptions &report, QString &error)
{
    report.out = parser.value("out");
    // Covers a missing option and one given with an empty value, as value() returns an empty
    // string for both.
    if (report.out.isEmpty()) {
        error = QStringLiteral("--out is needed: the PDF file to write");
        return false;
    }
    // ReadCommonOptions lets 0 through for the other commands, so it has to run before this check,
    // which reads the address it stored.
    if (options.address == 0) {
        error = QStringLiteral(
            "--address 0 reaches whichever module answers; a report is of "
            "one module: give its station address");
        return false;
    }
    // The chain ends at the first check that fails, so error holds that one's message. The fields
    // read before it are already set, and the caller must not use report after a false.
    return ReadReportText(parser, "by", MaxReportByLength, report.by, error) &&
           ReadReportText(parser, "comment", MaxReportCommentLength, report.comment, error) &&
           ReadCount(parser, report.count, error) && ReadInterval(parser, report.intervalMs, error);
}

// The options every command shares; false with error set.
bool ReadCommonOptions(const QCommandLineParser &parser, CtlOptions &options, QString &error)
{
    // Fields are stored as they are read. After a false, options is only partly filled and must
    // not be used.
    options.port = parser.value("port");
    quint16 rateIndex = 0;
    // The rate goes through the same parser as a value for the module's rate register, so text
    // that the register does not take is refused here too. The result is the register's raw value,
    // which ModuleBaudRate turns into the rate in baud.
    if (!ParseValue(RegisterAt(Reg::BaudRate), parser.value("baud"), rateIndex, error)) {
        // The parser's message does not know of the command line, so the option is named in front
        // of it.
        error = "--baud: " + error;
        return false;
    }
    options.line.rate = ModuleBaudRate(rateIndex);
    const QString stop = parser.value("stop").trimmed();
    // Compared as text, so only the digit itself passes: "2" does, "2.0" and "02" do not.
    if (stop != "1" && stop != "2") {
        error = BadValue(parser, "stop", "a number of stop bits (1 or 2)");
        return false;
    }
    options.line.twoStopBits = stop == "2";
    options.line.parity = ParityIndex(parser.value("parity"));
    // A negative index stands for a word that names no parity; the others are stored as they are.
    if (options.line.parity < 0) {
        error = BadValue(parser, "parity", "a parity (none, odd or even)");
        return false;
    }
    // 0 is allowed at this point, for whichever module is on the line; a command that needs one
    // certain module has to refuse it itself, as the report does.
    if (!ParseWhole(parser.value("address"), 0, MaxStationAddress, options.address)) {
        error = BadValue(parser, "address",
                         QStringLiteral("a station address (0-%1)").arg(MaxStationAddress));
        return false;
    }
    // The option has no default, so the parse is skipped when it is absent and timeoutMs stays 0,
    // the mark for a time-out by the rate. A typed 0 is refused, since the range begins at 1.
    if (parser.isSet("timeout") &&
        !ParseWhole(parser.value("timeout"), 1, 60000, options.timeoutMs)) {
        error = BadValue(parser, "timeout", "a time-out (1-60000 ms)");
        return false;
    }
    // Needs no isSet: when the option is absent, its default of "0" is parsed and passes.
    if (!ParseWhole(parser.value("retries"), 0, 100, options.retries)) {
        error = BadValue(parser, "retries", "a number of retries (0-100)");
        return false;
    }
    options.json = parser.isSet("json");
    return true;
}

// Turns the parsed options into the command's own structure and runs it. Bad combinations and
// values are refused before the command is called, so they leave the line and the output files
// untouched. It expects a name that main found in kCommands, other than report.
int RunCommand(const QCommandLineParser &parser, const CtlOptions &options, const QString &command,
               const QStringList &arguments)
{
    if (command == "read") return ReadCommand(options, arguments);
    if (command == "write") {
        WriteOptions write;
        write.assignments = arguments;
        // Empty when --from is not given, which is how the checks below tell that the option is
        // missing.
        write.fromFile = parser.value("from");
        write.lineSettings = parser.isSet("line-settings");
        write.verify = !parser.isSet("no-verify");
        write.force = parser.isSet("force");
        // Assignments name the registers they change, so this option says something only about a
        // file.
        if (write.lineSettings && write.fromFile.isEmpty())
            return CommandLineError(parser, "write: --line-settings goes with --from");
        if (parser.isSet("address-from")) {
            if (write.fromFile.isEmpty())
                return CommandLineError(parser, "write: --address-from goes with --from");
            // Giving a module its address this way depends on the read-back and on the refusal of
            // an address in use, so the options that switch these off are turned down.
            if (!write.verify || write.force)
                return CommandLineError(parser,
                                        "write: --address-from checks every step: no "
                                        "--no-verify, --force");
            // The range begins at 1, not at 0 as with --address, because addressFrom 0 means that
            // this way of writing was not asked for.
            if (!ParseWhole(parser.value("address-from"), MinStationAddress, MaxStationAddress,
                            write.addressFrom))
                return CommandLineError(
                    parser, BadValue(parser, "address-from", "a station address (1-247)"));
        }
        return WriteCommand(options, write);
    }
    QString error;
    if (command == "calibrate") {
        CalibrateOptions calibrate;
        if (!ReadCalibrateOptions(parser, arguments, calibrate, error)) {
            PrintError("calibrate: " + error);
            return ExitUsage;
        }
        return CalibrateCommand(options, calibrate);
    }
    if (command == "enter-setup") return EnterSetupCommand(options);
    if (command == "scan") {
        ScanOptions scan;
        // values() collects each use of the option, so --ports can be repeated; the list is empty
        // when it is not given.
        scan.ports = parser.values("ports");
        scan.csvFile = parser.value("csv");
        // The second list is parsed only when the first one holds, so error is about the first
        // mistake.
        if (!ParseRates(parser.value("rates"), scan.rates, error) ||
            !ParseAddresses(parser.value("addresses"), scan.addresses, error)) {
            PrintError("scan: " + error);
            return ExitUsage;
        }
        return ScanCommand(options, scan);
    }
    // No test of the name: monitor is what remains, as main has refused unknown names and sends
    // report another way.
    MonitorOptions monitor;
    monitor.names = arguments;
    monitor.csvFile = parser.value("csv");
    if (!ReadInterval(parser, monitor.intervalMs, error)) {
        PrintError("monitor: " + error);
        return ExitUsage;
    }
    if (!ReadCount(parser, monitor.count, error)) {
        PrintError("monitor: " + error);
        return ExitUsage;
    }
    return MonitorCommand(options, monitor);
}

}  // namespace

int main(int argc, char *argv[])
{
    // Both stand outside the block below because RunReport needs them after the application object
    // and the parser are gone.
    CtlOptions options;
    ReportOptions report;
    {
        // Lives only to the end of this block. Qt allows one application object at a time, so this
        // one has to be gone before RunReport is given argc and argv.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("kt84v-ctl");
        QCoreApplication::setApplicationVersion(KT84V_VERSION);
        QCommandLineParser parser;
        AddOptions(parser);
        // A status here ends the program at once; without one, the parser is ready to be asked for
        // the command and its options.
        if (const auto status = ReadStandardOptions(parser, UsageHelp::Pointer)) return *status;
        QStringList positional = parser.positionalArguments();
        if (positional.isEmpty()) return CommandLineError(parser, "no command given");
        // Takes the command off the list, so that positional holds only its arguments from here
        // on.
        const QString command = positional.takeFirst();
        const auto known = std::find_if(kCommands.begin(), kCommands.end(),
                                        [&](const Command &c) { return command == c.name; });
        // Has to come before known is used: end() points at no command.
        if (known == kCommands.end())
            return CommandLineError(parser, "unknown command '" + command + "'");
        // Another command's option is refused; the first of them in the order kCommands names
        // them.
        for (const Command &other : kCommands) {
            // isSet is false for a mere default, so the defaults of --rates or --count do not
            // count as given. `read --csv x` is refused at scan's row, since read has no csv,
            // while `scan --json` passes read's row because scan lists json too.
            for (const QString &option : other.options) {
                if (parser.isSet(option) && !known->options.contains(option))
                    return CommandLineError(
                        parser, QStringLiteral("--%1 is not an option of %2").arg(option, command));
            }
        }
        // Without this, `scan COM3` would run on the default port and the word would be ignored.
        if (!positional.isEmpty() && !known->arguments)
            return CommandLineError(
                parser, command + ": takes no arguments, '" + positional.first() + "' given");
        QString error;
        if (!ReadCommonOptions(parser, options, error)) {
            PrintError(error);
            return ExitUsage;
        }
        // For these commands the signals are caught before a port is opened, so a stop request can
        // end them in order. A report leaves this block first, without that call.
        if (command != "report") {
            CatchStopSignals();
            // RunCommand has returned before CloseOutput starts, so everything the command printed
            // is covered by the last check of standard output.
            return CloseOutput(RunCommand(parser, options, command, positional));
        }
        // Comes after ReadCommonOptions, because it looks at the station address read there.
        if (!ReadReportOptions(parser, options, report, error)) {
            PrintError("report: " + error);
            return ExitUsage;
        }
    }
    return RunReport(argc, argv, options, report);
}
