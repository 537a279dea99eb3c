#include "runtime/console_flags.h"

#include "platform/host/host_console.h"

namespace kal {

bool InputNotConsole = true;
bool OutputNotConsole = true;

void SetConsoleFlags() {
  InputNotConsole = !platform::StandardInputIsTerminal();
  OutputNotConsole = !platform::StandardOutputIsTerminal();
}

}  // namespace kal
