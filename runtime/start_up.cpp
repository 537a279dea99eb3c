#include "runtime/start_up.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/drive/drive.h"
#include "platform/drive/drive_lock.h"
#include "platform/host/host_console.h"
#include "runtime/command.h"
#include "runtime/console_flags.h"
#include "runtime/error_lines.h"
#include "runtime/file_name.h"
#include "runtime/runtime_error.h"
#include "runtime/stop_sequence.h"
#include "runtime/text_channel.h"

namespace kal {
namespace {

// Held until the process ends: the host drops the lock with the process.
std::optional<platform::DriveLock> HeldDriveLock;
// The lock on the TMP directory the program works in, by its identity: TMP
// may be shared with another drive through a link.
std::optional<platform::DriveLock> HeldWorkLock;
// The lock on the output directory, once it exists, by its identity too: two
// drives may write into one through a link or a mount.
std::optional<platform::DriveLock> HeldOutputLock;

/// The directory every pass works in, and the one it writes its outputs to.
constexpr std::string_view kWorkDirectory = "C:\\TMP";
constexpr std::string_view kOutputDirectory = "C:\\TMP\\ANSI";

// True when `lock` holds the directory `identity`.
bool Holds(const std::optional<platform::DriveLock>& lock, const platform::FileIdentity& identity) {
  return lock && identity.inode != 0 && lock->Identity() == identity;
}

// Holds `held`, the lock on the directory `dosPath` when it is one; without
// one, there is nothing to share, and the pass meets the missing directory its
// own way. A second lock of this process on a directory would meet the
// first, so a directory that the root's or TMP's lock holds already (TMP as
// the root, ANSI as TMP or the root, through a link) is covered by it, and a
// TMP that is the directory the output lock holds (the last pass's ANSI) takes
// that lock over.
bool HoldDirectory(std::optional<platform::DriveLock>& held, std::string_view dosPath,
                   std::string* problem) {
  const platform::HostLocation where =
      platform::ResolveDosPath(MakeDosPath(dosPath, NameUse::kFile).components);
  if (where.condition != platform::HostCondition::kOk || !where.entry || !where.entry->directory) {
    held.reset();
    return true;
  }
  for (const std::optional<platform::DriveLock>* other : {&HeldDriveLock, &HeldWorkLock}) {
    if (other != &held && Holds(*other, where.entry->identity)) {
      held.reset();
      return true;
    }
  }
  if (&held != &HeldOutputLock && Holds(HeldOutputLock, where.entry->identity)) {
    held = std::move(HeldOutputLock);
    HeldOutputLock.reset();
    return true;
  }
  return platform::HoldDirectoryLock(held, where.hostPath, problem);
}

// Holds the locks on TMP and, once it exists, on ANSI.
bool HoldWorkDirectory(std::string* problem) {
  return HoldDirectory(HeldWorkLock, kWorkDirectory, problem) &&
         HoldDirectory(HeldOutputLock, kOutputDirectory, problem);
}

}  // namespace

bool StartRunTime(std::string* problem) {
  if (!platform::StartDrive(problem)) return false;
  // Before anything reads or writes the drive or the terminal: a second
  // program on the same drive would take the first one's scratch files away.
  HeldDriveLock = platform::DriveLock::Take(platform::DriveRoot(), problem);
  if (!HeldDriveLock || !HoldWorkDirectory(problem)) return false;
  OpenBundledInterpreter();
  platform::InstallStopSignals();
  SetConsoleFlags();
  TheStopServices().closeChannels = CloseChannelsForStop;
  TheStopServices().errorLinesFor = ErrorLinesFor;
  return true;
}

void LockWorkDirectory() {
  std::string problem;
  if (!HoldWorkDirectory(&problem)) throw DriveInUseStop{problem};
}

void LockOutputDirectory() {
  std::string problem;
  if (!HoldDirectory(HeldOutputLock, kOutputDirectory, &problem)) throw DriveInUseStop{problem};
}

void StartFilterRunTime() {
  platform::InstallStopSignals();
  platform::IgnoreFileSizeSignal();
}

}  // namespace kal
