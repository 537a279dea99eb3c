/*
 * Turns host conditions into error numbers in two stages: DeviceFailureError knows the device
 * kinds, and StreamWriteError asks it first and numbers the rest itself.
 */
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
    case HostCondition::kWriteFault:
      return kDeviceFault;
    default:
      return std::nullopt;
  }
}

// Meant for a write that failed: even kOk would come out as kPathFileAccessError, since whatever
// is neither a device kind nor a full disk ends there.
uint16_t StreamWriteError(platform::HostCondition condition) {
  if (const std::optional<uint16_t> device = DeviceFailureError(condition)) return *device;
  return condition == platform::HostCondition::kDiskFull ? kDiskFull : kPathFileAccessError;
}

}  // namespace kal
