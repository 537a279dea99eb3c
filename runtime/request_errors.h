#pragma once
// The error numbers of failed host requests on files of drive C:. A device
// failure has its own number whatever the request; every other condition's
// number depends on what was asked of the host.

#include <cstdint>

#include "platform/drive/file_system.h"
#include "runtime/call_site.h"

namespace kal {

/// The kinds of host request that differ in the errors of their failures.
enum class FileRequest {
  kOpenInput,   ///< opening an existing file for reading
  kOpenOutput,  ///< opening a file for writing, creating it if needed
  kTransfer,    ///< reading, writing and closing an open file
  kDelete,      ///< deleting a file
};

/// The error number of `request` failing with `condition`.
uint16_t ErrorFor(platform::HostCondition condition, FileRequest request);

/// Raises the error of a failed host request. A stop signal that interrupted
/// the request ends the program as a stop, not as an error.
[[noreturn]] void RaiseFor(platform::HostCondition condition, FileRequest request, CallSite site);

/// RaiseFor for a name whose lookup failed at `where`: a directory of the
/// path that is missing is noted by its host path for the stop, as the
/// lookup found it.
[[noreturn]] void RaiseForPath(const platform::HostLocation& where, FileRequest request,
                               CallSite site);

}  // namespace kal
