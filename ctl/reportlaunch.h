#pragma once
// Where kt84v-ctl's report runs. On Linux in a program of its own, kt84v-ctl-report, which
// kt84v-ctl becomes (reportlaunch_program.cpp), so that every other command starts without Qt
// GUI and what it loads; on Windows, where each program is one file, and in kt84v-ctl-report
// itself, in this process (reportlaunch_inprocess.cpp).

#include "ctl/commands.h"

// Runs the report the command line asks for; its exit status. argc and argv as main had them.
int RunReport(int argc, char *argv[], const CtlOptions &options, const ReportOptions &report);
