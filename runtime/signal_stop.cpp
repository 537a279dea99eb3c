/*
 * Throws a pending stop signal as SignalStop unless the flag is set.
 */
#include "runtime/signal_stop.h"

#include "platform/host/host_console.h"
#include "runtime/runtime_error.h"

namespace kal {
namespace {
bool StopRunning = false;
}

void StopIfSignalled() {
  // A SignalStop thrown during the closes would escape RunToEnd.
  if (StopRunning) return;
  if (const int signal = platform::PendingStopSignal()) throw SignalStop{signal};
}

void SetStopRunning(bool running) { StopRunning = running; }

bool StopIsRunning() { return StopRunning; }

}  // namespace kal
