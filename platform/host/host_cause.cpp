#include "platform/host/host_cause.h"

#include <cerrno>

namespace kal::platform {
namespace {

// The C library of Windows has no numbers of their own for these two.
#ifdef ENOMEDIUM
constexpr int kNoMedium = ENOMEDIUM;
constexpr int kWrongMedium = EMEDIUMTYPE;
#else
constexpr int kNoMedium = ENODEV;
constexpr int kWrongMedium = EIO;
#endif

std::optional<HostCause> Noted;

}  // namespace

void NoteHostCause(HostCause cause) { Noted = std::move(cause); }

std::optional<HostCause> TakeHostCause() {
  std::optional<HostCause> cause = std::move(Noted);
  Noted.reset();
  return cause;
}

int ErrnoOfCondition(HostCondition condition) {
  switch (condition) {
    case HostCondition::kOk:
      return 0;
    case HostCondition::kMissingFile:
      return ENOENT;
    case HostCondition::kMissingPath:
      return ENOTDIR;
    case HostCondition::kAccessRefused:
      return EACCES;
    case HostCondition::kSharingViolation:
      return EBUSY;
    case HostCondition::kDiskFull:
      return ENOSPC;
    case HostCondition::kNoMemory:
      return ENOMEM;
    case HostCondition::kNoFreeHandle:
      return EMFILE;
    case HostCondition::kWriteProtected:
      return EROFS;
    case HostCondition::kUnknownUnit:
      return ENXIO;
    case HostCondition::kNotReady:
      return kNoMedium;
    case HostCondition::kUnknownMedium:
      return kWrongMedium;
    case HostCondition::kUnreadableMedium:
    case HostCondition::kWriteFault:
      return EIO;
    case HostCondition::kOtherFailure:
      break;
  }
  return 0;
}

}  // namespace kal::platform
