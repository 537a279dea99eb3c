// kalmiron-command: the command interpreter that stands in for \COMMAND.COM.

#include <string>
#include <vector>

#include "command/interpreter.h"

int main(int argc, char** argv) {
  return kal::command::RunInterpreter(std::vector<std::string>(argv + 1, argv + argc));
}
