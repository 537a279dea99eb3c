/*
 * Passes the arguments after the program's name on to RunKalmiron.
 */
#include <string>
#include <vector>

#include "main/program.h"

int main(int argc, char** argv) {
  return kal::RunKalmiron(std::vector<std::string>(argv + 1, argv + argc));
}
