#pragma once
// The console flags, fixed once at start-up: whether standard input is the
// keyboard and whether standard output is the screen (not when it is a
// terminal that the screen could not take over).

namespace kal {

/// Standard input is the console, not a file, a pipe or another device.
extern bool InputIsConsole;
/// Standard output is the console.
extern bool OutputIsConsole;

/// Sets both flags from whether standard input and output are terminals.
void SetConsoleFlags();

}  // namespace kal
