// kalmiron-command: the command interpreter that stands in for \COMMAND.COM.

#include <string>
#include <vector>

#include "command/interpreter.h"
#include "platform/drive/directory_index.h"
#include "platform/drive/file_system.h"

int main(int argc, char** argv) {
  // One command reads each directory once or twice: an index of them would
  // cost more to release at the exit than it saves.
  kal::platform::UseDirectoryIndex(false);
  // Nor does it compare an entry with a file it has open.
  kal::platform::UseEntryIdentities(false);
  return kal::command::RunInterpreter(kal::platform::HostFileSystem(),
                                      std::vector<std::string>(argv + 1, argv + argc));
}
