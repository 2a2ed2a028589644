#pragma once
// The console that the programs' text (--help, --version, kt84v-ctl's results) goes to. On
// Windows a window program (kt84v-tool) has no console of its own: it writes to the one it was
// started from, when there is one; and a console takes the text as UTF-8 until the program ends.
// Nothing to do on Linux (console_unix.cpp).

// Before the first text is written.
void UseStartingConsole();
