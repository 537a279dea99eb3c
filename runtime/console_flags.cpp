/*
 * Keeps the two console flags, both false until SetConsoleFlags asks the platform about each
 * stream.
 */
#include "runtime/console_flags.h"

#include "platform/host/host_console.h"

namespace kal {

bool InputIsConsole = false;
bool OutputIsConsole = false;

void SetConsoleFlags() {
  InputIsConsole = platform::StandardInputIsTerminal();
  OutputIsConsole = platform::StandardOutputIsTerminal();
}

}  // namespace kal
