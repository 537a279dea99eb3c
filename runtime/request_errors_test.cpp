/*
 * Checks the two routes by which ErrorFor picks an error number. A condition for which
 * DeviceFailureError has a number must give that number for each request; the others are looked up
 * by condition and request in a table, and sampled pairs are compared here with the expected
 * numbers.
 */
#include "runtime/request_errors.h"

#include <gtest/gtest.h>

#include "runtime/device_failure.h"
#include "runtime/runtime_error.h"

namespace kal {
namespace {

using platform::HostCondition;

// A FileRequest added to the enum must be added here too, or the device test passes without trying
// it.
constexpr FileRequest kEveryRequest[] = {FileRequest::kOpenInput, FileRequest::kOpenOutput,
                                         FileRequest::kTransfer, FileRequest::kDelete};

// A device failure has its own number, whatever was asked of the host.
TEST(RequestErrors, ADeviceFailureHasItsNumberForEveryRequest) {
  for (const HostCondition condition :
       {HostCondition::kSharingViolation, HostCondition::kWriteProtected,
        HostCondition::kUnknownUnit, HostCondition::kNotReady, HostCondition::kUnknownMedium,
        HostCondition::kUnreadableMedium}) {
    for (const FileRequest request : kEveryRequest) {
      // value() throws on an empty optional, so a condition without a device number fails the
      // test.
      EXPECT_EQ(ErrorFor(condition, request), DeviceFailureError(condition).value())
          << static_cast<int>(condition) << " " << static_cast<int>(request);
    }
  }
}

TEST(RequestErrors, TheOtherConditionsDependOnTheRequest) {
  struct Case {
    HostCondition condition;
    FileRequest request;
    uint16_t error;
  };
  // A full disk gives 53 on opening for input, 67 for output and 61 in a transfer; the unqualified
  // kDiskFull is the error number, not the condition.
  const Case cases[] = {
      {HostCondition::kMissingPath, FileRequest::kOpenInput, kPathNotFound},
      {HostCondition::kMissingPath, FileRequest::kTransfer, kPathFileAccessError},
      {HostCondition::kMissingPath, FileRequest::kDelete, kFileNotFound},
      {HostCondition::kDiskFull, FileRequest::kOpenInput, kFileNotFound},
      {HostCondition::kDiskFull, FileRequest::kOpenOutput, kTooManyFiles},
      {HostCondition::kDiskFull, FileRequest::kTransfer, kDiskFull},
      {HostCondition::kNoMemory, FileRequest::kTransfer, kOutOfMemory},
      {HostCondition::kNoMemory, FileRequest::kDelete, kFileNotFound},
      {HostCondition::kNoFreeHandle, FileRequest::kOpenOutput, kTooManyFiles},
      {HostCondition::kAccessRefused, FileRequest::kDelete, kFileNotFound},
      {HostCondition::kOtherFailure, FileRequest::kOpenInput, kFileNotFound},
      {HostCondition::kOtherFailure, FileRequest::kOpenOutput, kTooManyFiles},
      {HostCondition::kOtherFailure, FileRequest::kTransfer, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorFor(c.condition, c.request), c.error)
        << static_cast<int>(c.condition) << " " << static_cast<int>(c.request);
  }
}

}  // namespace
}  // namespace kal
