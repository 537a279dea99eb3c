#pragma once
// The host's side of the last failure that ends in a fatal report: which host
// path failed and why, so the stop can say it in host terms after the report.

#include <optional>
#include <string>

#include "platform/host/host.h"

namespace kal::platform {

struct HostCause {
  enum Kind {
    kInterpreter,         ///< the command interpreter at `path` could not be started
    kBundledInterpreter,  ///< the bundled interpreter at `path` could not be reached
    kMissingDirectory,    ///< the directory `path` of a name does not exist
    kUnreadableEntry,     ///< the entry `path` could not be opened or read
  } kind;
  std::string path;
  int error = 0;  ///< the errno value of the program's own reason, 0 when none
  /// The code the host's failure carried (HostFailure), which names the
  /// reason in its stead; 0 when the host gave none.
  int hostCode = 0;
};

/// Notes `cause` for the report that follows; a later note replaces it.
void NoteHostCause(HostCause cause);

/// The noted cause, taken: a second report does not repeat it.
std::optional<HostCause> TakeHostCause();

}  // namespace kal::platform
