#pragma once
// kt84v-ctl report, the one command that draws (report/testreport.h): in a library of its own, so
// that the other commands start without Qt GUI (ctl/reportlaunch.h).

#include "ctl/commands.h"

// Samples both channels and the module temperature, reads the module's settings and writes a
// test report of them, in the window's language; given a name or comment, keeps it for the next
// report. Nothing is written unless the module's settings are read. Needs a QGuiApplication. A
// stop request ends the sampling: the report holds what was sampled, and a counted run cut short
// is ExitInterrupted.
int ReportCommand(const CtlOptions &options, const ReportOptions &report);
