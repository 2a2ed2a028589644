#pragma once
// A program asked to stop from outside ends as on a normal exit, closing its ports: a port
// killed open leaves its lock file behind on Linux. On Linux the requests are SIGINT, SIGTERM
// and SIGHUP, and SIGPIPE is ignored (a write to a reader that has gone fails instead); on
// Windows they are the console's Ctrl+C, Ctrl+Break and close, log-off and shut-down events.

#include <functional>

// From then on each request runs `quit` from the event loop of the application (which must
// exist). A later call replaces the earlier `quit`. False when the requests could not be taken.
bool QuitOnSignals(std::function<void()> quit);

// For a program without an event loop: from then on a request only sets StopRequested, and the
// program looks at it between its steps. A write that a request interrupts goes on, so that a
// row or a table is written whole.
void CatchStopSignals();
bool StopRequested();
