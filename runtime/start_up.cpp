#include "runtime/start_up.h"

#include "platform/drive.h"
#include "platform/host_console.h"
#include "runtime/console_flags.h"
#include "runtime/stop_sequence.h"
#include "runtime/text_channel.h"

namespace kal {

bool StartRunTime(std::string* problem) {
  if (!platform::StartDrive(problem)) return false;
  platform::InstallStopSignals();
  SetConsoleFlags();
  TheStopServices().closeChannels = CloseChannelsForStop;
  return true;
}

}  // namespace kal
