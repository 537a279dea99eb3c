// The general line reader. Its fast paths, and what each takes (else the
// bytes go one by one through the table of byte actions):
// | path        | preconditions                                               |
// |-------------|-------------------------------------------------------------|
// | GatherRun   | SSE2 and no KALMIRON_SCALAR; 32 bytes left in the buffer,   |
// |             | none a line-end byte or the honoured end mark; NUL in every |
// |             | second place, alike in both halves                          |
// | GatherBlock | SSE2 and no KALMIRON_SCALAR; 16 bytes left in the buffer;   |
// |             | in front of the first leaving byte, no NUL or NUL in every  |
// |             | second place                                                |
// | the short   | as runtime/short_line.h says                                |
// | line        |                                                             |

#include <algorithm>
#include <array>
#include <cstdint>

#include "runtime/channel.h"
#include "runtime/control_codes.h"
#include "runtime/fast_paths.h"
#include "runtime/request_errors.h"
#include "runtime/runtime_error.h"
#include "runtime/short_line.h"
#include "runtime/signal_stop.h"

namespace kal {
namespace {

#if KALMIRON_VECTOR_STEPS
using line_bytes::Bits;
using line_bytes::LeavingBytes;
using line_bytes::NulBits;
#endif

using platform::HostCondition;

/// What the line reader's fast path does with each byte value: kKeep it, kDrop
/// it (NUL), or kLeave the fast path (CR, LF, and the end mark where it ends
/// the data). Keep and drop are the byte's count in the line, so the path
/// needs no branch for them.
using ByteActions = std::array<uint8_t, 256>;
constexpr uint8_t kDrop = 0;
constexpr uint8_t kKeep = 1;
constexpr uint8_t kLeave = 2;

constexpr ByteActions ActionsOfBytes(bool endMark) {
  ByteActions actions{};
  actions.fill(kKeep);
  actions[0x00] = kDrop;
  actions[kCr] = actions[kLf] = kLeave;
  if (endMark) actions[kEndMark] = kLeave;
  return actions;
}

constexpr ByteActions kActionsWithEndMark = ActionsOfBytes(true);
constexpr ByteActions kActionsWithoutEndMark = ActionsOfBytes(false);

/// Gathers in one step what the 16 bytes at `from` hold in front of the first
/// byte that leaves the fast path (all 16 when none does), when that is the
/// common case of text: NUL bytes either do not occur there or fill exactly
/// every second place (UTF-16 text of characters up to U+00FF). Adds the bytes
/// gathered to `gathered` and returns the bytes scanned, 16 or the place of
/// the leaving byte; returns -1 when the bytes must go one by one. `to` has
/// room for 16 bytes.
inline int GatherBlock(const unsigned char* from, char* to, bool endMark, std::size_t& gathered) {
#if KALMIRON_VECTOR_STEPS
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const uint32_t leaving = Bits(LeavingBytes(bytes, endMark));
  const int scanned = leaving == 0 ? 16 : __builtin_ctz(leaving);
  const uint32_t inFront = (1u << scanned) - 1;
  const uint32_t nul = NulBits(bytes) & inFront;
  if (nul == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    gathered += static_cast<std::size_t>(scanned);
    return scanned;
  }
  // NUL in every odd place: the even bytes are the low halves of 16-bit lanes
  // whose high halves are 0, which the saturating pack keeps exactly. The
  // bytes from the leaving one on are cleared first, so that it cannot
  // saturate the lane it shares with the last even byte.
  if (nul == (0xAAAAu & inFront)) {
    const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i front =
        _mm_and_si128(bytes, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(scanned)), places));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(front, front));
    gathered += static_cast<std::size_t>(scanned + 1) / 2;
    return scanned;
  }
  if (nul == (0x5555u & inFront)) {
    const __m128i odd = _mm_srli_epi16(bytes, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(odd, odd));
    gathered += static_cast<std::size_t>(scanned) / 2;
    return scanned;
  }
#else
  (void)from, (void)to, (void)endMark, (void)gathered;
#endif
  return -1;
}

/// Gathers the 32 bytes at `from` in one step when none of them leaves the
/// fast path and NUL bytes fill every second place, the same in both halves:
/// UTF-16 text of characters up to U+00FF, the common run of a line. Puts the
/// 16 other bytes at `to` and returns true; else changes nothing.
inline bool GatherRun(const unsigned char* from, char* to, bool endMark) {
#if KALMIRON_VECTOR_STEPS
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  if (Bits(_mm_or_si128(LeavingBytes(first, endMark), LeavingBytes(second, endMark))) != 0)
    return false;
  const uint32_t nul = NulBits(first) | NulBits(second) << 16;
  // As in GatherBlock, the saturating pack keeps the bytes of 16-bit lanes
  // whose other half is 0.
  if (nul == 0xAAAAAAAAu) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(first, second));
    return true;
  }
  if (nul == 0x55555555u) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8)));
    return true;
  }
#else
  (void)from, (void)to, (void)endMark;
#endif
  return false;
}

/// The line being read, gathered before it becomes a string: one byte more
/// than the longest string, so a line that outgrows it is caught.
constexpr std::size_t kGatherSize = static_cast<std::size_t>(kMaxStringLength) + 1;
char Gathered[kGatherSize];

/// The line ReadAnyLine gathers, and what the bytes kept so far are to it.
struct LineInGathering {
  ByteString& line;
  bool keepLineFeeds;
  CallSite site;
  std::size_t gathered = 0;  ///< bytes in Gathered
  std::size_t removed = 0;   ///< LF bytes of the line left out of it

  /// Bytes the line as read can still grow by before it outgrows the longest string.
  std::size_t Room() const { return kGatherSize - gathered - removed; }

  // The line as read is gathered up to one byte more than the longest
  // string, which only a line that outgrows it reaches: making it the line
  // then raises error 5 before the rest is read. Error 14 when the string
  // space cannot hold the line as read.
  void MakeLine() {
    line.AssignRemainder(std::string_view(Gathered, gathered), gathered + removed, site);
  }

  /// Adds one byte to the line as read; an LF is left out of the line when
  /// line feeds are removed.
  [[gnu::always_inline]] void Keep(unsigned char byte) {
    if (Room() == 0) MakeLine();
    if (byte == kLf && !keepLineFeeds) {
      ++removed;
    } else {
      Gathered[gathered++] = static_cast<char>(byte);
    }
  }
};

/// Whether the LF at `data[i]` is the common one, with neither LF nor CR right
/// behind it among the bytes scanned before `stop`.
[[gnu::always_inline]] inline bool IsLoneLineFeed(const unsigned char* data, std::size_t i,
                                                  std::size_t stop) {
  return i + 1 < stop && data[i + 1] != kLf && data[i + 1] != kCr;
}

// A line of UTF-16 text begins with the NUL and the LF left behind by the CR
// that ended the line before; when it is a lone LF it is kept at once.
[[gnu::always_inline]] inline void KeepCarriedLineFeed(Channel& open, LineInGathering& line) {
  const auto* next = reinterpret_cast<const unsigned char*>(open.buffer.get()) + open.position;
  if (open.position + 3 <= open.count && next[0] == 0 && next[1] == kLf &&
      IsLoneLineFeed(next, 1, 3)) {
    line.Keep(kLf);
    open.position += 2;
  }
}

/// Gathers the bytes of `data` from `i` that stay on the fast path, up to the
/// first byte that leaves it (CR, LF or the end mark) or `stop`, and returns
/// the place where it stopped. Blocks of 16, and behind a whole one runs of
/// 32, go in one step where they allow it, else byte by byte up to the next
/// block. Each byte scanned adds at most one to the line as read, so the
/// store cannot overflow when `stop` leaves the line its room. Every byte is
/// stored; a dropped one is overwritten by the next.
[[gnu::always_inline]] inline std::size_t GatherFastBytes(const unsigned char* data, std::size_t i,
                                                          std::size_t stop, bool endMark,
                                                          LineInGathering& line) {
  const uint8_t* actions = (endMark ? kActionsWithEndMark : kActionsWithoutEndMark).data();
  while (i < stop) {
    if (i + 16 <= stop) {
      const int scanned = GatherBlock(data + i, Gathered + line.gathered, endMark, line.gathered);
      if (scanned == 16) {
        for (i += 16; i + 32 <= stop && GatherRun(data + i, Gathered + line.gathered, endMark);
             i += 32) {
          line.gathered += 16;
        }
        continue;
      }
      if (scanned >= 0) return i + static_cast<std::size_t>(scanned);
    }
    for (const std::size_t end = std::min(stop, i + 16); i < end; ++i) {
      const unsigned char byte = data[i];
      const uint8_t action = actions[byte];
      if (action == kLeave) return i;
      Gathered[line.gathered] = static_cast<char>(byte);
      line.gathered += action;
    }
  }
  return i;
}

// Steps past the CR at the read position, which ends the line, and past an LF
// right after it; any other byte stays for the next line.
[[gnu::always_inline]] inline void StepPastLineEnd(Channel& open, CallSite site) {
  ++open.position;
  if (open.position < open.count) {
    if (static_cast<unsigned char>(open.buffer[open.position]) == kLf) ++open.position;
  } else if (BufferNextByte(open, site) &&
             static_cast<unsigned char>(open.buffer[open.position]) == kLf) {
    ++open.position;
  }
}

// Keeps the LF at the read position with the LF bytes and the one CR that
// follow it directly, across blocks: a CR right behind an LF does not end the
// line.
[[gnu::always_inline]] inline void KeepLineFeedRun(Channel& open, LineInGathering& line,
                                                   CallSite site) {
  line.Keep(kLf);
  ++open.position;
  while (BufferNextByte(open, site)) {
    const auto next = static_cast<unsigned char>(open.buffer[open.position]);
    if (next != kLf && next != kCr) break;
    line.Keep(next);
    ++open.position;
    if (next == kCr) break;
  }
}

/// Gathers the line from the bytes waiting in the buffer, keeping lone LF
/// bytes on the way; true when a CR ended the line. Else the read position is
/// where the next bytes of the line are to be found: the end of the buffer,
/// past an LF run, or at the end mark, which ends the line and the data.
[[gnu::always_inline]] inline bool GatherFromBuffer(Channel& open, LineInGathering& line,
                                                    CallSite site) {
  const auto* data = reinterpret_cast<const unsigned char*>(open.buffer.get());
  const std::size_t stop = std::min(open.count, open.position + line.Room());
  std::size_t i = open.position;
  for (;;) {
    i = GatherFastBytes(data, i, stop, open.endMark, line);
    if (i == stop || data[i] != kLf || !IsLoneLineFeed(data, i, stop)) break;
    line.Keep(kLf);
    ++i;
  }
  open.position = i;
  if (i == stop) {
    if (line.Room() == 0) line.MakeLine();
    return false;
  }
  if (data[i] == kCr) {
    StepPastLineEnd(open, site);
    return true;
  }
  if (data[i] == kLf) KeepLineFeedRun(open, line, site);
  return false;
}

}  // namespace

bool ReadBlock(Channel& channel, CallSite site) {
  StopIfSignalled();
  std::size_t count = 0;
  const HostCondition read = channel.file->Read(channel.buffer.get(), kHostBlock, &count);
  if (read != HostCondition::kOk) RaiseFor(read, FileRequest::kTransfer, site);
  channel.count = count;
  channel.position = 0;
  if (count == 0) channel.atEnd = true;
  if (channel.watcher && count != 0) channel.watcher({channel.buffer.get(), count});
  return count != 0;
}

void ReadAnyLine(Channel& open, ByteString& line, LineFeeds lineFeeds, CallSite site) {
  LineInGathering gathering{line, lineFeeds == LineFeeds::Kept, site};
  KeepCarriedLineFeed(open, gathering);
  while (BufferNextByte(open, site)) {
    if (GatherFromBuffer(open, gathering, site)) break;
  }
  gathering.MakeLine();
}

}  // namespace kal
