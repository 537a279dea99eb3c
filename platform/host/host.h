#pragma once
// The leaf of the host layer: what a failing host call means, host paths,
// which host file a name reaches, the process's environment. Everything above
// it says these things in these terms, whatever the host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kal::platform {

/// What a failing host call means in the terms of the old platform.
enum class HostCondition {
  kOk,
  kMissingFile,       ///< ENOENT on the last component
  kMissingPath,       ///< ENOENT / ENOTDIR before the last component
  kAccessRefused,     ///< EACCES, EPERM, EISDIR, the read-only attribute
  kSharingViolation,  ///< EBUSY, ETXTBSY, a lock conflict
  kDiskFull,          ///< ENOSPC, EDQUOT, EFBIG, a short write
  kNoMemory,          ///< ENOMEM
  kNoFreeHandle,      ///< EMFILE, ENFILE
  // The device failures:
  kWriteProtected,    ///< EROFS
  kUnknownUnit,       ///< ENXIO, ENODEV
  kNotReady,          ///< ENOMEDIUM
  kUnknownMedium,     ///< EMEDIUMTYPE
  kUnreadableMedium,  ///< EIO
  kWriteFault,        ///< a write the device failed (Windows only)
  /// Every other errno: the request's own rule for a failure not listed.
  kOtherFailure,
};

/// A failing host call: what it means, and the host's own code for it, which
/// names the host's reason (HostCodeReason) without guessing it back from the
/// condition.
struct HostFailure {
  HostCondition condition = HostCondition::kOk;
  int code = 0;  ///< errno on POSIX, the Windows error code on Windows; 0 when none
  bool operator==(const HostFailure&) const = default;
};

/// The condition of an errno value (POSIX); `lastComponent` tells ENOENT on the last
/// component (a missing file) from one on the path (a missing directory).
HostCondition ConditionOfErrno(int error, bool lastComponent);
/// The failure of an errno value (POSIX): its condition, the value its code.
inline HostFailure FailureOfErrno(int error, bool lastComponent) {
  return {ConditionOfErrno(error, lastComponent), error};
}

/// The process's standard streams, which every host gives it.
enum class StandardStream { kInput, kOutput, kError };

/// Which host file this is, whatever name reached it: one file can have
/// several names (hard links, symbolic links, a linked directory).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;      ///< 0 when not known
  uint64_t inodeHigh = 0;  ///< the upper half of a 128-bit file id (Windows), else 0
  bool operator==(const FileIdentity&) const = default;
};

/// `name` inside the host directory `directory`, joined by the host's
/// separator (`/`, or `\` on Windows, where every path is a full `\\?\` one).
std::string JoinHostPath(const std::string& directory, std::string_view name);
/// The host directory that holds `path`, as JoinHostPath put it there ("/"
/// for "/X", "C:\" for "C:\X", "." for a bare name).
std::string HostDirectoryOf(const std::string& path);
/// `path` as its user writes it: on Windows without the `\\?\` that keeps
/// Win32 from changing it (`\\?\UNC\` as `\\`); elsewhere unchanged.
std::string UsersPathOf(std::string_view path);

/// The rest of the first environment entry that begins with exactly `prefix`
/// (byte for byte, so "COMSPEC=" does not match "comspec="), or nothing.
std::optional<std::string> EnvironmentEntry(std::string_view prefix);

/// The host directory that holds the running executable, or nothing when the
/// host cannot tell.
std::optional<std::string> ExecutableDirectory();

/// The host path of the program file `name` in `directory`: with the
/// host's suffix for programs (".exe" on Windows).
std::string ProgramPath(const std::string& directory, std::string_view name);

/// The DOS name of the host system's own command interpreter, which COMSPEC
/// names there and whose listing the scan cannot read ("CMD.EXE" on
/// Windows), or nothing on a host without one.
std::optional<std::string_view> SystemInterpreterName();

/// The bytes with a-z made A-Z and every other byte kept: DOS names are
/// upper case, and only the ASCII letters change.
std::string UpperCaseLetters(std::string_view bytes);
/// One byte as UpperCaseLetters makes it.
inline char UpperCaseLetter(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 0x20) : byte;
}

}  // namespace kal::platform
