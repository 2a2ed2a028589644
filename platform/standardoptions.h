#pragma once
// What kt84v-tool, kt84v-ctl and kt84v-sim do alike with their command lines: --help and
// --version print on stdout and end the program; a command line that does not hold ends it with
// its error and the help on stderr.

#include <optional>

class QCommandLineParser;
class QString;

// Prints "name: error" on one line and the help below it, on stderr; returns 1, the exit status
// of a bad command line.
int UsageError(const QCommandLineParser &parser, const QString &error);

// How a program says that its command line does not hold; returns the exit status.
using UsageReport = int (*)(const QCommandLineParser &parser, const QString &error);

// Parses the application's arguments into parser, which has the help and version options. The
// exit status when the program ends here: 0 after the help or "name version", 1 after a bad
// option (as usage says it); nothing when the program goes on.
std::optional<int> ReadStandardOptions(QCommandLineParser &parser, UsageReport usage = UsageError);
