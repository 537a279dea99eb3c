#pragma once
// The program's top: the command line, start-up, the main loop, and the one
// place where the program's end is caught and turned into the stop sequence
// and exit status.

#include <string>
#include <vector>

namespace kal {

/// Answers the command line or starts the program and runs it to its end;
/// gives the exit status. `arguments` are the program's, without its name.
int RunKalmiron(const std::vector<std::string>& arguments);

}  // namespace kal
