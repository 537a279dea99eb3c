#pragma once
// Facts about the process's standard streams and the signals that stop it.

#include <string>
#include <string_view>

#include "platform/host/host.h"

namespace kal::platform {

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
/// Standard error is the same open file as standard output (device and inode).
bool StandardErrorIsStandardOutput();
/// Standard output is a file that keeps what is written and gives it back to
/// a reader (a regular file or a disk), not a terminal, pipe, socket or other
/// device.
bool StandardOutputIsStoredFile();
/// Standard output or error is the terminal of the program that runs this
/// process as its interpreter, which reads it into its screen model: on
/// POSIX the pseudo-terminal the program made for it (MarkScreenTerminal,
/// host_posix.h), recognised by its identity; on Windows the console, whose
/// screen buffer the program shares with its interpreter.
bool StreamIsStartersTerminal(StandardStream stream);

/// Makes every signal whose default action ends the process, apart from KILL
/// and STOP (which cannot be caught), the faults and SIGQUIT (which end the
/// process by themselves, see platform/console/crash_restore_posix.h) and SIGXFSZ
/// (IgnoreFileSizeSignal), only record that it arrived: SIGTERM, SIGHUP, SIGINT, SIGUSR1, ...
/// and the real-time signals. Host calls that wait are interrupted by them.
/// Ignores SIGPIPE, so a closed output pipe shows as a failing write instead.
void InstallStopSignals();

/// Makes a file-size limit a full disk: a write past it fails with EFBIG
/// instead of ending the process by SIGXFSZ.
void IgnoreFileSizeSignal();

/// The lines of the usage that name the statuses of a stop, in this host's
/// terms (signals on POSIX; the console's close on Windows).
std::string StopStatusHelp();

/// The stop signal that arrived and was not yet taken, or 0.
int PendingStopSignal();

/// The stop signal for a standard output that went away: SIGPIPE, whose
/// number (13, exit status 141) stands for it on every host.
inline constexpr int kBrokenPipeSignal = 13;

/// Whether a failing write met a pipe whose reader has gone (EPIPE on
/// POSIX; on Windows ERROR_BROKEN_PIPE, ERROR_NO_DATA, or
/// ERROR_PIPE_NOT_CONNECTED, which Wine gives), by the failure's host code.
bool IsClosedPipe(const HostFailure& failure);

/// Writes all of `bytes` to the standard stream `stream` without buffering.
/// Returns kOk, or the failure of the write that failed, with the host's code
/// (a write that took nothing is a full disk). Once a stop signal has arrived
/// nothing blocks any more: a write that it interrupted, or one that would
/// have to wait, fails as IsInterruptedWrite tells, and the bytes that could
/// not go out without waiting are dropped.
HostFailure WriteBytes(StandardStream stream, std::string_view bytes);

/// Whether a failing WriteBytes was cut short by a stop signal: no fault of
/// the stream (POSIX; on Windows a stop ends the waits, never a write).
bool IsInterruptedWrite(const HostFailure& failure);

/// WriteBytes, true when every byte went out.
bool WriteAllBytes(StandardStream stream, std::string_view bytes);

/// Writes all of `bytes` to standard output, as WriteAllBytes.
bool WriteStandardOutput(std::string_view bytes);

/// Sleeps for `milliseconds` (a signal may end it early).
void Sleep(int milliseconds);

}  // namespace kal::platform
