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
  /// The program's own reason, for a cause that no host call gave.
  enum Reason {
    kNoReason,
    kNoSuchEntry,  ///< nothing of that name exists
    kIsDirectory,  ///< the name is a directory's
    kUnencodable,  ///< the name has a character code page 437 lacks
    kInvalidName,  ///< the name is none that DOS takes
  } reason = kNoReason;
  /// The code the host's failure carried (HostFailure), which names the
  /// reason in its stead; 0 when the host gave none.
  int hostCode = 0;
};

/// Why the cause came about, in the host's words: the host's reason for its
/// code, or else the program's own reason as the host says it.
std::string CauseReason(const HostCause& cause);

/// Notes `cause` for the report that follows; a later note replaces it.
void NoteHostCause(HostCause cause);

/// The noted cause, taken: a second report does not repeat it.
std::optional<HostCause> TakeHostCause();

}  // namespace kal::platform
