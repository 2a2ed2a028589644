#pragma once
// Start-up of the tool.

// True from start-up until the splash shows the main window.
extern bool SplashActive;

// Shows the splash screen, which shows the main window in its turn.
void Main();

// SIGTERM, SIGINT and SIGHUP close every window, which closes the port and so removes its lock
// file, and quit. False when the signals could not be taken.
bool CloseOnSignals();
