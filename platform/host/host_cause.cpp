#include "platform/host/host_cause.h"

#include <cerrno>
#include <utility>

#include "platform/host/host_text.h"

namespace kal::platform {
namespace {

std::optional<HostCause> Noted;

/// The errno value whose reason the host gives for `reason` (every host's C
/// library names these).
int ErrnoOf(HostCause::Reason reason) {
  switch (reason) {
    case HostCause::kNoReason:
      break;
    case HostCause::kNoSuchEntry:
      return ENOENT;
    case HostCause::kIsDirectory:
      return EISDIR;
    case HostCause::kUnencodable:
      return EILSEQ;
    case HostCause::kInvalidName:
      return EINVAL;
  }
  return 0;
}

}  // namespace

std::string CauseReason(const HostCause& cause) {
  return cause.hostCode != 0 ? HostCodeReason(cause.hostCode) : HostReason(ErrnoOf(cause.reason));
}

void NoteHostCause(HostCause cause) { Noted = std::move(cause); }

std::optional<HostCause> TakeHostCause() {
  std::optional<HostCause> cause = std::move(Noted);
  // A moved-from optional still counts as holding a value, so it is emptied explicitly.
  Noted.reset();
  return cause;
}

}  // namespace kal::platform
