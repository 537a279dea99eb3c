#pragma once
// Stops asked for from outside, taken at safe points of the program.

namespace kal {

/// Ends the program through the stop sequence (SignalStop) when a stop signal
/// has arrived and the stop sequence is not already running. Called where the
/// program waits or reaches the host.
void StopIfSignalled();

/// Marks the stop sequence as running (StopIfSignalled then does nothing) or,
/// at the start of a run, as not running.
void SetStopRunning(bool running);

/// True once the stop sequence runs; then nothing may ask for a stop again.
bool StopIsRunning();

}  // namespace kal
