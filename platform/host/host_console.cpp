/*
 * Reduces the host's WriteBytes to success or failure, so callers lose the failure's code.
 */
#include "platform/host/host_console.h"

namespace kal::platform {

bool WriteAllBytes(StandardStream stream, std::string_view bytes) {
  // After false, a leading part of `bytes` may already be written.
  return WriteBytes(stream, bytes).condition == HostCondition::kOk;
}

bool WriteStandardOutput(std::string_view bytes) {
  return WriteAllBytes(StandardStream::kOutput, bytes);
}

}  // namespace kal::platform
