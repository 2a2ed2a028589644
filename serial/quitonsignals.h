#pragma once
// SIGINT, SIGTERM and SIGHUP turned into a call from the event loop, so that a program ended by
// one closes its ports as on a normal exit: a port killed open leaves its lock file behind.
// SIGPIPE is ignored: a write to a reader that has gone fails instead.

#include <functional>

// From then on each of the three signals runs `quit` from the event loop of the application
// (which must exist). A later call replaces the earlier `quit`. False when the signals could
// not be taken.
bool QuitOnSignals(std::function<void()> quit);
