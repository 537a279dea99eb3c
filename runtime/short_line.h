#pragma once
// The short line of UTF-16 text, read in one step: inline, as a table's rows
// are such lines, and the line reader's bytes of 16 at a time, which the
// general reader (runtime/line_reader.cpp) uses as well.
//
// The fast path and what it takes (else the general reader reads the line):
// | path          | preconditions                                             |
// |---------------|-----------------------------------------------------------|
// | ReadShortLine | SSE2 and no KALMIRON_SCALAR; LF bytes removed; the buffer |
// |               | holds the NUL and LF left by the line end before, then    |
// |               | up to 8 windows of 32 bytes and the byte after their CR;  |
// |               | NUL in every second place in front of the CR, no other    |
// |               | line-end byte (nor the end mark, where it ends the data)  |
// |               | before it, and the CR not right behind the LF             |

#include <cstddef>
#include <cstdint>

#include "runtime/fast_paths.h"

#if KALMIRON_VECTOR_STEPS
#include <emmintrin.h>
#endif

#include "runtime/byte_string.h"
#include "runtime/call_site.h"
#include "runtime/channel.h"
#include "runtime/control_codes.h"

namespace kal::line_bytes {

#if KALMIRON_VECTOR_STEPS
/// The bytes of `bytes` that leave the fast path (0xFF each), the others 0.
inline __m128i LeavingBytes(__m128i bytes, bool endMark) {
  __m128i leave = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCr)),
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLf)));
  if (endMark) leave = _mm_or_si128(leave, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndMark)));
  return leave;
}

/// A bit for each byte of `bytes` that has its top bit set, from the first.
inline uint32_t Bits(__m128i bytes) { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }

/// A bit for each NUL byte of `bytes`.
inline uint32_t NulBits(__m128i bytes) { return Bits(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())); }

/// The bytes of a window of the short line's search: 16 characters.
constexpr std::size_t kWindow = 32;
/// The most windows a line read fast takes.
constexpr std::size_t kMostWindows = 8;

/// Loads the window of kWindow bytes at `from` as two halves.
inline void LoadWindow(const unsigned char* from, __m128i& low, __m128i& high) {
  low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
}

/// The 16 characters of a window of UTF-16 text up to U+00FF, the high
/// halves of its 16-bit lanes (the window starts at a character's second
/// byte), packed as bytes.
inline __m128i PackWindow(__m128i low, __m128i high) {
  return _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
}

/// The line in the windows of 32 bytes at `data` + 2 up to `window`, which
/// holds its CR at `end` (`low` and `high` its halves), all of them in front of
/// the CR checked: into `line` as ReadShortLine reads it.
[[gnu::always_inline]] inline void TakeWindows(Channel& open, ByteString& line, CallSite site,
                                               const unsigned char* data,
                                               const unsigned char* window, int end, __m128i low,
                                               __m128i high) {
  const std::size_t place =
      static_cast<std::size_t>(window - data) - 2 + static_cast<std::size_t>(end);
  const std::size_t kept = place / 2;
  const std::size_t windows = static_cast<std::size_t>(window - data) / kWindow + 1;
  char* to = line.AssignInPlace(ByteString::Kept{kept}, ByteString::RemainderOf{kept + 1},
                                ByteString::Room{16 * windows}, site);
  for (const unsigned char* full = data + 2; full != window; full += kWindow, to += 16) {
    __m128i fullLow, fullHigh;
    LoadWindow(full, fullLow, fullHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), PackWindow(fullLow, fullHigh));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), PackWindow(low, high));
  // An LF right after the CR goes with it.
  const std::size_t after = 2 + place + 1;
  open.position += after + (data[after] == kLf ? 1 : 0);
}

/// Whether the CR at `end` of the window `low`, `high` ends a line read fast:
/// the first byte there that leaves the fast path (`leaving`) is a CR, and
/// NUL bytes fill every second place in front of it. Told from the
/// registers, not by loading the byte again behind the search.
[[gnu::always_inline]] inline bool EndsAtCr(__m128i low, __m128i high, int end) {
  const __m128i cr = _mm_set1_epi8(kCr);
  const uint32_t crs = Bits(_mm_cmpeq_epi8(low, cr)) | Bits(_mm_cmpeq_epi8(high, cr)) << 16;
  const uint32_t inFront = (1u << end) - 1;
  const uint32_t nul = (NulBits(low) | NulBits(high) << 16) & inFront;
  return (crs & (1u << end)) != 0 && nul == (0x55555555u & inFront);
}

/// The line bytes of a window that leave the fast path, a bit each.
[[gnu::always_inline]] inline uint32_t LeavingBits(__m128i low, __m128i high, bool endMark) {
  return Bits(LeavingBytes(low, endMark)) | Bits(LeavingBytes(high, endMark)) << 16;
}

/// ReadShortLine for a line longer than the first window, which holds 16
/// characters and no line-end byte: up to kMostWindows windows.
[[gnu::noinline]] inline bool ReadWindowedLine(Channel& open, ByteString& line, CallSite site,
                                               const unsigned char* data, __m128i low,
                                               __m128i high) {
  const std::size_t left = open.count - open.position;
  const unsigned char* window = data + 2;
  uint32_t leaving = 0;
  for (std::size_t windows = 1; leaving == 0; ++windows) {
    if ((NulBits(low) | NulBits(high) << 16) != 0x55555555u || windows == kMostWindows ||
        left < 2 + kWindow * (windows + 1) + 1) {
      return false;
    }
    window += kWindow;
    LoadWindow(window, low, high);
    leaving = LeavingBits(low, high, open.endMark);
  }
  // A CR at the start of a later window follows a character: it ends the line.
  const int end = __builtin_ctz(leaving);
  if (!EndsAtCr(low, high, end)) return false;
  TakeWindows(open, line, site, data, window, end, low, high);
  return true;
}
#endif

/// Reads the common line of UTF-16 text whole when it is short and lies in the
/// buffer, into `line` without its LF bytes, and returns true; else changes
/// nothing and returns false. Such a line begins with the NUL and the LF that
/// the line end before left behind, and ends at a CR within the next windows
/// of 32 bytes (16 characters each), with no other line-end byte before it;
/// NUL bytes fill every second place in front of the CR, so the line is the
/// other bytes. A row of a table or a line of prose is such a line, and for
/// its few characters the general reader's steps would cost more than the
/// line itself. The line takes string space as the general reader's line
/// does, for the LF too, and storage for whole windows.
[[gnu::always_inline]] inline bool ReadShortLine(Channel& open, ByteString& line, CallSite site) {
#if KALMIRON_VECTOR_STEPS
  // The NUL and LF, the window, and the byte after a CR at its end.
  if (open.count - open.position < 2 + kWindow + 1) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(open.buffer.get()) + open.position;
  if (data[0] != 0 || data[1] != kLf) return false;
  __m128i low, high;
  LoadWindow(data + 2, low, high);
  const uint32_t leaving = LeavingBits(low, high, open.endMark);
  if (leaving == 0) return ReadWindowedLine(open, line, site, data, low, high);
  // A CR right behind the LF stays in the line.
  const int end = __builtin_ctz(leaving);
  if (end == 0 || !EndsAtCr(low, high, end)) return false;
  TakeWindows(open, line, site, data, data + 2, end, low, high);
  return true;
#else
  (void)open, (void)line, (void)site;
  return false;
#endif
}

}  // namespace kal::line_bytes
