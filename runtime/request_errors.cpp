#include "runtime/request_errors.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/drive/file_system.h"
#include "platform/host/host_cause.h"
#include "runtime/device_failure.h"
#include "runtime/runtime_error.h"
#include "runtime/signal_stop.h"

namespace kal {
namespace {

using platform::HostCondition;

constexpr std::size_t kRequestKinds = 4;
/// One error number for each FileRequest, in its order.
using ErrorsByRequest = std::array<uint16_t, kRequestKinds>;

/// The errors a condition gives, one for each FileRequest in its order: open
/// input, open output, transfer, delete.
struct ConditionErrors {
  HostCondition condition;
  ErrorsByRequest errors;
};

// Opening for writing and creating: a full directory and a lack of handles are
// both "too many files". Reading, writing and closing: every refusal but a full
// disk is an access error, and memory the host lacks for the file is the
// channel's memory, as when it is opened. Deleting: a read-only file is refused
// by the attribute check before the host is asked, so every refusal of the
// host is "not found". The last row is each request's rule for a failure that
// has no row of its own.
constexpr std::array<ConditionErrors, 7> kErrorTable{{
    {HostCondition::kMissingFile,
     {kFileNotFound, kFileNotFound, kPathFileAccessError, kFileNotFound}},
    {HostCondition::kMissingPath,
     {kPathNotFound, kPathNotFound, kPathFileAccessError, kFileNotFound}},
    {HostCondition::kAccessRefused,
     {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kFileNotFound}},
    {HostCondition::kDiskFull, {kFileNotFound, kTooManyFiles, kDiskFull, kFileNotFound}},
    {HostCondition::kNoMemory, {kOutOfMemory, kOutOfMemory, kOutOfMemory, kFileNotFound}},
    {HostCondition::kNoFreeHandle,
     {kFileNotFound, kTooManyFiles, kPathFileAccessError, kFileNotFound}},
    {HostCondition::kOtherFailure,
     {kFileNotFound, kTooManyFiles, kPathFileAccessError, kFileNotFound}},
}};

}  // namespace

uint16_t ErrorFor(HostCondition condition, FileRequest request) {
  if (const std::optional<uint16_t> device = DeviceFailureError(condition)) return *device;
  const auto column = static_cast<std::size_t>(request);
  const auto row =
      std::find_if(kErrorTable.begin(), kErrorTable.end() - 1,
                   [&](const ConditionErrors& entry) { return entry.condition == condition; });
  return row->errors[column];
}

void RaiseFor(HostCondition condition, FileRequest request, CallSite site) {
  StopIfSignalled();
  RaiseError(ErrorFor(condition, request), site);
}

void RaiseForPath(const platform::HostLocation& where, FileRequest request, CallSite site) {
  if (!where.missingDirectory.empty()) {
    platform::NoteHostCause({platform::HostCause::kMissingDirectory, where.missingDirectory,
                             platform::HostCause::kNoSuchEntry});
  }
  RaiseFor(where.condition, request, site);
}

}  // namespace kal
