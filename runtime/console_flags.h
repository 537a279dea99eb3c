#pragma once
// The console flags, fixed once at start-up: whether standard input is not the
// keyboard and whether standard output is not the screen (also when it is a
// terminal that the screen could not take over).

namespace kal {

/// Standard input is not the console (a file, a pipe, another device).
extern bool InputNotConsole;
/// Standard output is not the console.
extern bool OutputNotConsole;

/// Sets both flags from whether standard input and output are terminals.
void SetConsoleFlags();

}  // namespace kal
