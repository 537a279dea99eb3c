#include "runtime/request_errors.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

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

void RaiseForPath(HostCondition condition, const FullName& full, platform::FileSystem& files,
                  FileRequest request, CallSite site) {
  if (condition == HostCondition::kMissingPath) {
    for (std::size_t length = 1; length < full.components.size(); ++length) {
      const std::vector<std::string> directory(
          full.components.begin(), full.components.begin() + static_cast<std::ptrdiff_t>(length));
      const platform::HostLocation where = files.Resolve(directory);
      if (where.condition == HostCondition::kOk && !where.exists()) {
        platform::NoteHostCause({platform::HostCause::kMissingDirectory, where.hostPath,
                                 platform::HostCause::kNoSuchEntry});
        break;
      }
    }
  }
  RaiseFor(condition, request, site);
}

}  // namespace kal
