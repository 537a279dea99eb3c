/*
 * Maps errno values to the host layer's conditions in one switch, and upper-cases byte strings
 * whatever the locale.
 */
#include "platform/host/host.h"

#include <cerrno>

namespace kal::platform {

HostCondition ConditionOfErrno(int error, bool lastComponent) {
  switch (error) {
    case 0:
      return HostCondition::kOk;
    case ENOENT:
      // Only ENOENT depends on lastComponent; ENOTDIR is a missing path either way, as something
      // used as a directory was not one.
      return lastComponent ? HostCondition::kMissingFile : HostCondition::kMissingPath;
    case ENOTDIR:
      return HostCondition::kMissingPath;
    case EACCES:
    case EPERM:
    case EISDIR:
      return HostCondition::kAccessRefused;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:  // a conflicting mandatory lock
      return HostCondition::kSharingViolation;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:  // past the file-size limit
      return HostCondition::kDiskFull;
    case ENOMEM:
      return HostCondition::kNoMemory;
    case EMFILE:
    case ENFILE:
      return HostCondition::kNoFreeHandle;
    case EROFS:
      return HostCondition::kWriteProtected;
    case ENXIO:
    case ENODEV:
      return HostCondition::kUnknownUnit;
#ifdef ENOMEDIUM  // not every host's C library names these two
    case ENOMEDIUM:
      return HostCondition::kNotReady;
    case EMEDIUMTYPE:
      return HostCondition::kUnknownMedium;
#endif
    case EIO:
      return HostCondition::kUnreadableMedium;
    // Codes not listed, such as ELOOP, end here, so a nonzero error never comes back as kOk.
    default:
      return HostCondition::kOtherFailure;
  }
}

std::string UpperCaseLetters(std::string_view bytes) {
  std::string upper(bytes);
  // Changes the copy in place, so the length stays: 0x61 becomes 0x41, while 0x84 is kept.
  for (char& c : upper) c = UpperCaseLetter(c);
  return upper;
}

}  // namespace kal::platform
