#pragma once
// What kt84v-tool, kt84v-ctl and kt84v-sim do alike with their command lines: --help and
// --version print on stdout and end the program; a command line that does not hold ends it with
// its error and, on stderr, the help or where it is.

#include <optional>

class QCommandLineParser;
class QString;

// What follows the line that names a bad command line: the whole help, or, for a program whose
// help is long, "Try 'name --help'." as GNU tools say it.
enum class UsageHelp { Whole, Pointer };

// Prints "name: error" on one line and the help (or where it is) below it, on stderr; returns 1,
// the exit status of a bad command line.
int UsageError(const QCommandLineParser &parser, const QString &error,
               UsageHelp help = UsageHelp::Whole);

// Parses the application's arguments into parser, which has the help and version options. The
// exit status when the program ends here: 0 after the help or "name version", 1 after a bad
// option (as UsageError says it, with help); nothing when the program goes on.
std::optional<int> ReadStandardOptions(QCommandLineParser &parser,
                                       UsageHelp help = UsageHelp::Whole);
