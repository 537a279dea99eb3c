/*
 * Fills the placeholders of an already translated message in one left-to-right pass.
 */
#include "platform/host/host_text.h"

namespace kal::platform {

std::string HostText(const char* english, std::initializer_list<std::string_view> values) {
  const std::string message = HostText(english);
  std::string text;
  auto value = values.begin();
  for (std::size_t at = 0; at < message.size(); ++at) {
    // A "%s" beyond the last value stays as text, and inserted values are not searched again.
    if (message.compare(at, 2, "%s") == 0 && value != values.end()) {
      text += *value++;
      ++at;
    } else {
      text += message[at];
    }
  }
  return text;
}

}  // namespace kal::platform
