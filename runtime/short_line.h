#pragma once
// The short line of UTF-16 text, read in one step: inline, as a table's rows
// are such lines, and the line reader's bytes of 16 at a time, which the
// general reader (runtime/line_reader.cpp) uses as well.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/byte_string.h"
#include "runtime/call_site.h"
#include "runtime/channel.h"
#include "runtime/control_codes.h"

namespace kal::line_bytes {

#if defined(__SSE2__)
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
#endif

/// Reads the common line of UTF-16 text whole when it is short and lies in the
/// buffer, into `line` without its LF bytes, and returns true; else changes
/// nothing and returns false. Such a line begins with the NUL and the LF that
/// the line end before left behind, and ends at a CR within the next 32 bytes
/// with no other line-end byte before it; NUL bytes fill every second place
/// in front of the CR, so the line is the other bytes. A row of a table is
/// such a line, and for its few characters the general reader's steps would
/// cost more than the line itself. The line takes string space as the general
/// reader's line does, for the LF too.
[[gnu::always_inline]] inline bool ReadShortLine(Channel& open, ByteString& line, CallSite site) {
#if defined(__SSE2__)
  constexpr std::size_t kWindow = 32;
  // The NUL and LF, the window, and the byte after a CR at its end.
  if (open.count - open.position < 2 + kWindow + 1) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(open.buffer.get()) + open.position;
  if (data[0] != 0 || data[1] != kLf) return false;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 + 16));
  const uint32_t leaving =
      Bits(LeavingBytes(low, open.endMark)) | Bits(LeavingBytes(high, open.endMark)) << 16;
  if (leaving == 0) return false;
  // The first byte that leaves must be a CR, after at least one byte: a CR
  // right behind the LF stays in the line. Told from the registers, not by
  // loading the byte again behind the search.
  const int end = __builtin_ctz(leaving);
  const __m128i cr = _mm_set1_epi8(kCr);
  const uint32_t crs = Bits(_mm_cmpeq_epi8(low, cr)) | Bits(_mm_cmpeq_epi8(high, cr)) << 16;
  if (end == 0 || (crs & (1u << end)) == 0) return false;
  const uint32_t inFront = (1u << end) - 1;
  const uint32_t nul = (NulBits(low) | NulBits(high) << 16) & inFront;
  if (nul != (0x55555555u & inFront)) return false;
  const std::size_t kept = static_cast<std::size_t>(end) / 2;
  // The characters are the high halves of the 16-bit lanes, packed as bytes.
  char* to = line.AssignInPlace(ByteString::Kept{kept}, ByteString::RemainderOf{kept + 1},
                                ByteString::Room{16}, site);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
  // An LF right after the CR goes with it.
  const std::size_t after = 2 + static_cast<std::size_t>(end) + 1;
  open.position += after + (data[after] == kLf ? 1 : 0);
  return true;
#else
  (void)open, (void)line, (void)site;
  return false;
#endif
}

}  // namespace kal::line_bytes
