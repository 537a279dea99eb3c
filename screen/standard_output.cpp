#include "screen/standard_output.h"

// The fast path here, and what it takes (else each item is stored at once):
// | path         | preconditions                                            |
// |--------------|----------------------------------------------------------|
// | the count    | the counter counts (screen/number_item.h); standard      |
// | run          | output has had no trouble; each item the value one above |
// |              | the last, closed, with as many digits, in the same       |
// |              | colours at the same place on a row that does not scroll  |
// |              | (screen.cpp's WriteNextCount, which no KALMIRON_SCALAR   |
// |              | build takes); room in the buffer for it and the store    |

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/console/terminal.h"
#include "platform/host/host_console.h"
#include "runtime/byte_copy.h"

namespace kal {
namespace {

/// The column past the last one.
constexpr int kPastLastColumn = platform::kColumns + 1;
/// What ends a line on standard output.
constexpr std::string_view kLineEnd = "\r\n";
/// No run of number items: a value that no item has.
constexpr int64_t kNoRun = INT64_MIN;

/// Everything the stream keeps, reset as one.
struct StreamState {
  /// Bytes go to standard output (off the console).
  bool used = false;
  /// The column the next character takes (1-81).
  int column = 1;
  /// Standard output refused a write: the failure of the refusal, kOk while
  /// it takes them. After a refusal nothing more goes there.
  platform::HostFailure failure;
  /// A write was cut short by a stop signal (its bytes are dropped).
  bool interrupted = false;
  /// Bytes of Buffer waiting to be written.
  std::size_t waiting = 0;
  /// The number items, made one after the other.
  NumberCounter numbers;
  /// While the last item written is a closed number item of the counter, the
  /// run of such items that may follow it without a step of their own
  /// (OutputNextNumberLine): the value of the next, and the first value that
  /// cannot wait, as it has a digit more or would not fit in the buffer with
  /// the items before it. Those of the values from numbers.Next() up to
  /// `runNext` wait to be stored. No run: kNoRun.
  int64_t runNext = kNoRun;
  int64_t runEnd = kNoRun;
};

StreamState Stream;

/// The bytes, collected for large writes.
std::array<char, 64 * 1024> Buffer;

// Stores the closed number items that wait, one after the other, as
// OutputNumberLine would have: each was found to fit when it came.
[[gnu::noinline]] void StoreWaitingNumbers() {
  char* const start = Buffer.data() + Stream.waiting;
  const char* end = Stream.numbers.CountOnAndStore(Stream.runNext - 1, kLineEnd, start);
  Stream.waiting += static_cast<std::size_t>(end - start);
}

// Everything but the line count's next item starts here: the items that wait
// are stored first, and the run ends.
void EndNumberLines() {
  if (Stream.runNext == kNoRun) return;
  StoreWaitingNumbers();
  Stream.runNext = kNoRun;
}

// Starts the run of items that may follow the closed number item just
// written, if it is counted and standard output takes bytes: each takes its
// bytes and the counter's room for storing, which is more.
void StartNumberLines() {
  const NumberCounter& numbers = Stream.numbers;
  const std::size_t room = Buffer.size() - Stream.waiting;
  if (OutputTroubled || !numbers.CountsWithinDigits(numbers.Next()) ||
      room < NumberCounter::kStoreRoom) {
    return;
  }
  const std::size_t size = static_cast<std::size_t>(numbers.Length()) + kLineEnd.size();
  const auto fitting = static_cast<int64_t>((room - NumberCounter::kStoreRoom) / size + 1);
  Stream.runNext = numbers.Next();
  Stream.runEnd = std::min(numbers.Next() + fitting, int64_t{numbers.NextPower()});
}

// Writes `bytes` to standard output and notes how that failed, if it did.
void Send(std::string_view bytes) {
  const platform::HostFailure failure =
      platform::WriteBytes(platform::StandardStream::kOutput, bytes);
  if (platform::IsInterruptedWrite(failure)) {
    Stream.interrupted = true;  // a stop is on its way; the stream is not at fault
    OutputTroubled = true;
  } else if (failure.condition != platform::HostCondition::kOk) {
    Stream.failure = failure;
    OutputTroubled = true;
  }
}

// Bytes into the buffer, in one copy where they fit.
void Put(std::string_view bytes) {
  if (bytes.size() > Buffer.size() - Stream.waiting) FlushOutput();
  if (OutputFailed()) return;
  if (bytes.size() > Buffer.size()) {
    Send(bytes);
    return;
  }
  MoveBytes(Buffer.data() + Stream.waiting, bytes.data(), bytes.size());
  Stream.waiting += bytes.size();
}

// The common item of `length` bytes, one that fits into the columns left and
// into the buffer with `lineEnd` (none, or CR LF), stored by `store` at its
// place, which may write up to `room` bytes; false, with nothing done, for any
// other. Inline, so that the line end's size is known at each call: the line
// count goes through here for every converted line.
template <typename StoreItem>
[[gnu::always_inline]] inline bool PutFittingItem(std::size_t length, std::size_t room,
                                                  std::string_view lineEnd, StoreItem store) {
  const std::size_t columnsLeft = static_cast<std::size_t>(kPastLastColumn - Stream.column);
  const std::size_t size = length + lineEnd.size();
  if (length > columnsLeft || std::max(size, room) > Buffer.size() - Stream.waiting) return false;
  char* to = Buffer.data() + Stream.waiting;
  store(to);
  MoveBytes(to + length, lineEnd.data(), lineEnd.size());
  Stream.waiting += size;
  Stream.column = lineEnd.empty() ? Stream.column + static_cast<int>(length) : 1;
  return true;
}

// PutFittingItem for characters at hand.
[[gnu::always_inline]] inline bool PutFittingCharacters(std::string_view characters,
                                                        std::string_view lineEnd) {
  return PutFittingItem(characters.size(), characters.size(), lineEnd, [characters](char* to) {
    MoveBytes(to, characters.data(), characters.size());
  });
}

// PutFittingItem for the number item made last; the counter stores it
// straight into the buffer.
[[gnu::always_inline]] inline bool PutFittingNumber(std::string_view lineEnd) {
  return PutFittingItem(static_cast<std::size_t>(Stream.numbers.Length()),
                        NumberCounter::kStoreRoom, lineEnd,
                        [](char* to) { Stream.numbers.Store(to); });
}

// The number item made last as characters, for the rare item that does not
// fit: OutputItemLine when `closed`, else OutputItem. Kept out of line: its
// room for the characters would cost the common number a guard of the stack.
[[gnu::noinline, gnu::cold]] void OutputNumberCharacters(bool closed);

}  // namespace

void StartStandardOutput(bool used) {
  FlushOutput();  // the items that wait, too
  Stream = StreamState{.used = used, .failure = {}, .numbers = {}};
  OutputTroubled = false;
}

void BeginOutputItem(std::size_t length) {
  EndNumberLines();
  if (!Stream.used || Stream.column == 1) return;
  if (length > static_cast<std::size_t>(kPastLastColumn - Stream.column)) OutputLineEnd();
}

void OutputCharacters(std::string_view characters) {
  EndNumberLines();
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
  EndNumberLines();
  if (!Stream.used || PutFittingCharacters(characters, {})) return;
  BeginOutputItem(characters.size());
  OutputCharacters(characters);
}

void OutputItemLine(std::string_view characters) {
  EndNumberLines();
  if (!Stream.used || PutFittingCharacters(characters, kLineEnd)) return;
  OutputItem(characters);
  OutputLineEnd();
}

int CountOutputNumber(int32_t value) {
  EndNumberLines();
  return Stream.numbers.Count(value);
}

void OutputNumber() {
  EndNumberLines();
  if (!Stream.used || PutFittingNumber({})) return;
  OutputNumberCharacters(false);
}

void OutputNumberLine() {
  EndNumberLines();
  if (!Stream.used) return;
  if (!PutFittingNumber(kLineEnd)) OutputNumberCharacters(true);
  StartNumberLines();
}

bool OutputNextNumberLine(int32_t value, int length) {
  // The counter keeps the item it stored last, which every item of the run
  // has the length of.
  if (value != Stream.runNext || value >= Stream.runEnd || length != Stream.numbers.Length())
    return false;
  ++Stream.runNext;
  return true;
}

namespace {

void OutputNumberCharacters(bool closed) {
  const NumberCounter& number = Stream.numbers;
  NumberText text;
  number.Store(text.data());
  const std::string_view characters(text.data(), static_cast<std::size_t>(number.Length()));
  if (closed) {
    OutputItemLine(characters);
  } else {
    OutputItem(characters);
  }
}

}  // namespace

void OutputLineEnd() {
  EndNumberLines();
  if (!Stream.used) return;
  Put(kLineEnd);
  Stream.column = 1;
}

void OutputBell() {
  EndNumberLines();
  if (Stream.used) Put("\a");
}

void FlushOutput() {
  EndNumberLines();
  if (Stream.waiting == 0) return;
  if (!OutputFailed()) Send({Buffer.data(), Stream.waiting});
  Stream.waiting = 0;
}

bool OutputWaiting() {
  return Stream.waiting != 0 ||
         (Stream.runNext != kNoRun && Stream.runNext != Stream.numbers.Next());
}

const platform::HostFailure& OutputFailure() { return Stream.failure; }

bool OutputFailed() { return Stream.failure.condition != platform::HostCondition::kOk; }

bool OutputInterrupted() { return Stream.interrupted; }

}  // namespace kal
