#include "platform/host_text.h"

namespace kal::platform {

// The catalogue lookup comes with the translations; until then every locale
// gets the English text.
std::string HostText(const char* english) { return english; }

}  // namespace kal::platform
