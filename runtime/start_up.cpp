#include "runtime/start_up.h"

#include <optional>
#include <string_view>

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

/// The directory every pass works in.
constexpr std::string_view kWorkDirectory = "C:\\TMP";

// Holds the lock on TMP when it is a directory; without one, there is nothing
// to share, and the pass meets the missing directory its own way.
bool HoldWorkDirectory(std::string* problem) {
  const platform::HostLocation where =
      platform::ResolveDosPath(MakeFullName(kWorkDirectory, false).components);
  if (where.condition != platform::HostCondition::kOk || !where.entry || !where.entry->directory) {
    HeldWorkLock.reset();
    return true;
  }
  return platform::HoldDirectoryLock(HeldWorkLock, where.hostPath, problem);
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

void StartFilterRunTime() {
  platform::InstallStopSignals();
  platform::IgnoreFileSizeSignal();
}

}  // namespace kal
