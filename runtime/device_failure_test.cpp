/*
 * Pins the numbers that both functions give, as tables with one condition per row. A failing row
 * prints its condition as the enum's number.
 */
#include "runtime/device_failure.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/runtime_error.h"

namespace kal {
namespace {

using platform::HostCondition;

TEST(DeviceFailureErrorTest, DeviceKindsHaveTheirNumbers) {
  // The first seven rows are the conditions that DeviceFailureError's switch names. The others
  // fall to its default and have to give nothing, kDiskFull among them, which gets its number from
  // StreamWriteError.
  const std::vector<std::pair<HostCondition, std::optional<uint16_t>>> cases = {
      {HostCondition::kWriteProtected, kPermissionDenied},
      {HostCondition::kSharingViolation, kPermissionDenied},
      {HostCondition::kUnknownUnit, kDeviceUnavailable},
      {HostCondition::kNotReady, kDiskNotReady},
      {HostCondition::kUnknownMedium, kDiskMediaError},
      {HostCondition::kUnreadableMedium, kDeviceIoError},
      {HostCondition::kWriteFault, kDeviceFault},
      // The rest depend on the request that met them.
      {HostCondition::kOk, std::nullopt},
      {HostCondition::kMissingFile, std::nullopt},
      {HostCondition::kMissingPath, std::nullopt},
      {HostCondition::kAccessRefused, std::nullopt},
      {HostCondition::kDiskFull, std::nullopt},
      {HostCondition::kNoFreeHandle, std::nullopt},
      {HostCondition::kNoMemory, std::nullopt},
      {HostCondition::kOtherFailure, std::nullopt},
  };
  for (const auto& [condition, error] : cases) {
    EXPECT_EQ(DeviceFailureError(condition), error) << static_cast<int>(condition);
  }
}

TEST(StreamWriteErrorTest, DeviceKindsKeepTheirNumbersAFullDiskIs61AnyOtherRefusal75) {
  // Three device kinds stand for the step through DeviceFailureError, whose own table is tested
  // above. The other rows take the fallback: kDiskFull its own number, the two refusals the common
  // one.
  const std::vector<std::pair<HostCondition, uint16_t>> cases = {
      {HostCondition::kDiskFull, kDiskFull},
      {HostCondition::kUnreadableMedium, kDeviceIoError},
      {HostCondition::kWriteProtected, kPermissionDenied},
      {HostCondition::kUnknownUnit, kDeviceUnavailable},
      {HostCondition::kAccessRefused, kPathFileAccessError},
      {HostCondition::kOtherFailure, kPathFileAccessError},
  };
  for (const auto& [condition, error] : cases) {
    EXPECT_EQ(StreamWriteError(condition), error) << static_cast<int>(condition);
  }
}

}  // namespace
}  // namespace kal
