#pragma once
// A program file held open from the moment it is chosen, so that what is
// started later is that very file, whatever has become of its path, or of
// the drive root's path, in between.

#include <cstdint>
#include <string>

#include "platform/host/host.h"

namespace kal::platform {

/// An open program file. Closed when it goes.
class Executable {
 public:
  Executable() = default;
  Executable(const Executable&) = delete;
  Executable& operator=(const Executable&) = delete;
  Executable(Executable&& other) noexcept;
  Executable& operator=(Executable&& other) noexcept;
  ~Executable();

  /// Opens the host file `hostPath` as a program is started from it: a path
  /// below the drive root through the open root (drive.h), any other as it
  /// is. Neither waits nor reads; whether the file can be started is the
  /// start's to say. Its failure, with the host's code, otherwise.
  HostFailure Open(const std::string& hostPath);
  /// The host's handle of the open file, for ChildSpec::programHandle; -1
  /// when none is open, or where the host starts a program only by its path
  /// (Windows).
  std::intptr_t Handle() const { return handle_; }
  /// The host path it was opened by (for the start where the host needs it,
  /// and for messages); empty before an open.
  const std::string& Path() const { return path_; }

 private:
  void Close();

  std::intptr_t handle_ = -1;
  std::string path_;
};

}  // namespace kal::platform
