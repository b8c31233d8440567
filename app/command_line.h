// The program's own options, answered before any window system is needed:
// --help, --version and the check for a display.
#pragma once

// -1 when the tool is to start with this command line (every other argument
// goes to the toolkit); otherwise the exit code, after the answer has been
// printed: 0 for --help and --version, 1 when no display can be reached.
int TakeCommandLine(int argc, char** argv);
