/*
 * A single shared slot holds the latest cause until it is taken.
 */
#include "platform/host/host_cause.h"

#include <utility>

namespace kal::platform {
namespace {

std::optional<HostCause> Noted;

}  // namespace

void NoteHostCause(HostCause cause) { Noted = std::move(cause); }

std::optional<HostCause> TakeHostCause() {
  std::optional<HostCause> cause = std::move(Noted);
  // A moved-from optional still counts as holding a value, so it is emptied explicitly.
  Noted.reset();
  return cause;
}

}  // namespace kal::platform
