/*
 * Shows waiting output and lets a stop end the program before blocking for one key or input byte.
 */
#include "screen/key_poll.h"

#include <optional>
#include <string>

#include "platform/console/keyboard.h"
#include "runtime/console_flags.h"
#include "runtime/runtime_error.h"
#include "runtime/signal_stop.h"
#include "screen/screen.h"

namespace kal {

ByteString PollKey(CallSite site) {
  StopIfSignalled();
  if (InputIsConsole) {
    if (ScreenChanged()) PresentScreen(Present::Now);
    // PresentScreen checks this too; here it covers the unchanged screen, which skips the draw.
    StopIfOutputGone();
    const std::optional<std::string> key = platform::ReadKey(-1);
    StopIfSignalled();
    if (!key || key->empty()) return ByteString();
    return ByteString(*key, site);
  }
  PresentScreen(Present::Now);
  StopIfOutputGone();
  const int byte = platform::ReadInputByte();
  if (byte == -1) StopProgram("input exhausted");
  if (byte == -2) {
    // Without a stop signal, -2 gives the empty string, like a key without a code.
    StopIfSignalled();
    return ByteString();
  }
  return CharString(byte, site);
}

}  // namespace kal
