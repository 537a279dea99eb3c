#include "runtime/start_up.h"

#include <optional>

#include "platform/drive.h"
#include "platform/drive_lock.h"
#include "platform/host_console.h"
#include "runtime/console_flags.h"
#include "runtime/stop_sequence.h"
#include "runtime/text_channel.h"

namespace kal {
namespace {

// Held until the process ends: the host drops the lock with the process.
std::optional<platform::DriveLock> HeldDriveLock;

}  // namespace

bool StartRunTime(std::string* problem) {
  if (!platform::StartDrive(problem)) return false;
  // Before anything reads or writes the drive or the terminal: a second
  // program on the same drive would take the first one's scratch files away.
  HeldDriveLock = platform::DriveLock::Take(platform::DriveRoot(), problem);
  if (!HeldDriveLock) return false;
  platform::InstallStopSignals();
  SetConsoleFlags();
  TheStopServices().closeChannels = CloseChannelsForStop;
  return true;
}

void StartFilterRunTime() { platform::InstallStopSignals(); }

}  // namespace kal
