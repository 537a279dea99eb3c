#pragma once
// Facts about the process's standard streams and the signals that stop it.

#include <string_view>

namespace kal::platform {

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

/// Makes SIGTERM, SIGHUP and SIGINT only record that they arrived (host calls
/// that wait are interrupted by them) and ignores SIGPIPE, so a closed output
/// pipe shows as a failing write instead.
void InstallStopSignals();

/// The stop signal that arrived and was not yet taken, or 0.
int PendingStopSignal();

/// Writes all of `bytes` to descriptor `fd` without buffering. Returns false
/// when the stream is gone (a closed pipe) or refuses the write.
bool WriteAllBytes(int fd, std::string_view bytes);

/// Writes all of `bytes` to standard output, as WriteAllBytes.
bool WriteStandardOutput(std::string_view bytes);

/// Sleeps for `milliseconds` (a signal may end it early).
void Sleep(int milliseconds);

}  // namespace kal::platform
