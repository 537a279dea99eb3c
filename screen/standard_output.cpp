#include "screen/standard_output.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/console/terminal.h"
#include "platform/host/host_console.h"
#include "runtime/byte_copy.h"

namespace kal {
namespace {

/// The column past the last one.
constexpr int kPastLastColumn = platform::kColumns + 1;
/// What ends a line on standard output.
constexpr std::string_view kLineEnd = "\r\n";

/// Everything the stream keeps, reset as one.
struct StreamState {
  /// Bytes go to standard output (off the console).
  bool used = false;
  /// The column the next character takes (1-81).
  int column = 1;
  /// Standard output refused a write: the errno of the refusal, 0 while it
  /// takes them. After a refusal nothing more goes there.
  int failure = 0;
  /// A write was cut short by a stop signal (its bytes are dropped).
  bool interrupted = false;
  /// Bytes of Buffer waiting to be written.
  std::size_t waiting = 0;
};

StreamState Stream;

/// The bytes, collected for large writes.
std::array<char, 64 * 1024> Buffer;

// Writes `bytes` to standard output and notes how that failed, if it did.
void Send(std::string_view bytes) {
  const int error = platform::WriteBytes(STDOUT_FILENO, bytes);
  if (error == EINTR) {
    Stream.interrupted = true;  // a stop is on its way; the stream is not at fault
  } else if (error != 0) {
    Stream.failure = error;
  }
}

// Bytes into the buffer, in one copy where they fit.
void Put(std::string_view bytes) {
  if (bytes.size() > Buffer.size() - Stream.waiting) FlushOutput();
  if (Stream.failure != 0) return;
  if (bytes.size() > Buffer.size()) {
    Send(bytes);
    return;
  }
  MoveBytes(Buffer.data() + Stream.waiting, bytes.data(), bytes.size());
  Stream.waiting += bytes.size();
}

// The common item, one that fits into the columns left and into the buffer
// with `lineEnd` (none, or CR LF), in one copy; false, with nothing done, for
// any other. Inline, so that the line end's size is known at each call: the
// line count goes through here for every converted line.
[[gnu::always_inline]] inline bool PutFittingItem(std::string_view characters,
                                                  std::string_view lineEnd) {
  const std::size_t columnsLeft = static_cast<std::size_t>(kPastLastColumn - Stream.column);
  const std::size_t size = characters.size() + lineEnd.size();
  if (characters.size() > columnsLeft || size > Buffer.size() - Stream.waiting) return false;
  char* to = Buffer.data() + Stream.waiting;
  MoveBytes(to, characters.data(), characters.size());
  MoveBytes(to + characters.size(), lineEnd.data(), lineEnd.size());
  Stream.waiting += size;
  Stream.column = lineEnd.empty() ? Stream.column + static_cast<int>(characters.size()) : 1;
  return true;
}

}  // namespace

void StartStandardOutput(bool used) {
  FlushOutput();
  Stream = StreamState{.used = used};
}

void BeginOutputItem(std::size_t length) {
  if (!Stream.used || Stream.column == 1) return;
  if (length > static_cast<std::size_t>(kPastLastColumn - Stream.column)) OutputLineEnd();
}

void OutputCharacters(std::string_view characters) {
  if (!Stream.used) return;
  while (!characters.empty()) {
    if (Stream.column == kPastLastColumn) OutputLineEnd();
    const std::size_t fits =
        std::min(characters.size(), static_cast<std::size_t>(kPastLastColumn - Stream.column));
    Put(characters.substr(0, fits));
    Stream.column += static_cast<int>(fits);
    characters.remove_prefix(fits);
  }
}

void OutputItem(std::string_view characters) {
  if (!Stream.used || PutFittingItem(characters, {})) return;
  BeginOutputItem(characters.size());
  OutputCharacters(characters);
}

void OutputItemLine(std::string_view characters) {
  if (!Stream.used || PutFittingItem(characters, kLineEnd)) return;
  OutputItem(characters);
  OutputLineEnd();
}

void OutputLineEnd() {
  if (!Stream.used) return;
  Put(kLineEnd);
  Stream.column = 1;
}

void OutputBell() {
  if (Stream.used) Put("\a");
}

void FlushOutput() {
  if (Stream.waiting == 0) return;
  if (Stream.failure == 0) Send({Buffer.data(), Stream.waiting});
  Stream.waiting = 0;
}

bool OutputWaiting() { return Stream.waiting != 0; }

int OutputFailure() { return Stream.failure; }

bool OutputInterrupted() { return Stream.interrupted; }

}  // namespace kal
