#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "runtime/console_flags.h"
#include "runtime/runtime_error.h"
#include "runtime/signal_stop.h"
#include "screen/screen.h"

namespace kal {
namespace {

/// How long a poll of the keyboard waits for a key inside the host call, so
/// that a loop of polls costs next to no CPU.
constexpr int kKeyWaitMilliseconds = 10;

}  // namespace

ByteString PollKey(CallSite site) {
  StopIfSignalled();
  if (!InputNotConsole) {
    if (ScreenChanged()) PresentScreen(Present::Now);
    StopIfOutputGone();
    const std::optional<std::string> key = platform::ReadKey(kKeyWaitMilliseconds);
    StopIfSignalled();
    if (!key || key->empty()) return ByteString();
    return ByteString(*key, site);
  }
  PresentScreen(Present::Now);
  StopIfOutputGone();
  const int byte = platform::ReadInputByte();
  if (byte == -1) StopProgram();
  if (byte == -2) {
    StopIfSignalled();
    return ByteString();
  }
  return CharString(byte, site);
}

}  // namespace kal
