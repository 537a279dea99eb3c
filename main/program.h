#pragma once
// The program's top: start-up, the main loop, and the one place where the
// program's end is caught and turned into the stop sequence and exit status.

namespace kal {

/// Starts the program, runs it to its end and gives the exit status.
int RunKalmiron();

}  // namespace kal
