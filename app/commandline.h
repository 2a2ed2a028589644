#pragma once
// The tool's command line. It takes no options of its own but --help and --version, and is read
// before any window is made, so that those two work without a display (over ssh, say).

#include <optional>

// Reads the command line under the running QCoreApplication. The exit status when the tool
// should end here: 0 after --help or --version, 1 after a bad option or any argument; nothing
// when it goes on to its windows.
std::optional<int> ReadCommandLine();
