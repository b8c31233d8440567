// The program's own options, answered before any window system is needed:
// --help, --version and the check for a display.
#pragma once

#include <string>
#include <vector>

// -1 when the tool is to start with this command line (every other argument
// goes to the toolkit); otherwise the exit code, after the answer has been
// printed: 0 for --help and --version, 1 when no display can be reached.
int TakeCommandLine(int argc, char** argv);
// The port named on the command line: the first argument after the program's
// name that is no option, "" when there is none. Qt's options and their
// values are taken out before (TkArguments).
std::string PortArgument(const std::vector<std::string>& arguments);
