#include "runtime/device_failure.h"

#include "runtime/runtime_error.h"

namespace kal {

std::optional<uint16_t> DeviceFailureError(platform::HostCondition condition) {
  using platform::HostCondition;
  switch (condition) {
    case HostCondition::kSharingViolation:
    case HostCondition::kWriteProtected:
      return kPermissionDenied;
    case HostCondition::kUnknownUnit:
      return kDeviceUnavailable;
    case HostCondition::kNotReady:
      return kDiskNotReady;
    case HostCondition::kUnknownMedium:
      return kDiskMediaError;
    case HostCondition::kUnreadableMedium:
      return kDeviceIoError;
    default:
      return std::nullopt;
  }
}

}  // namespace kal
