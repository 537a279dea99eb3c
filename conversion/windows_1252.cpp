#include "conversion/windows_1252.h"

// The fast path, and what it takes (else the sixteen units go one by one):
// | path          | preconditions                                           |
// |---------------|---------------------------------------------------------|
// | PutPlainLanes | SSE2 and no KALMIRON_SCALAR; sixteen units left in the  |
// |               | block; each found plain (U+0009, U+0020-U+007F,         |
// |               | U+00A0-U+00FF) up to the first that is not              |

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "runtime/fast_paths.h"

#if KALMIRON_VECTOR_STEPS
#include <emmintrin.h>
#endif

#include "conversion/text_check.h"

namespace kal {
namespace {

constexpr uint16_t kCrUnit = 0x0D;
constexpr uint16_t kLfUnit = 0x0A;
constexpr uint16_t kTabUnit = 0x09;
/// What a character the file's end left incomplete is named as.
constexpr char32_t kIncomplete = 0xFFFD;

/// The characters of bytes 80-9F in Windows' table of code page 1252; each
/// unassigned byte stands for the C1 control of its own number.
constexpr std::array<char16_t, 32> kHighRow = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/// The byte of each UTF-16 unit; 0 for the units that take more than a
/// byte's look-up: U+0000, CR, LF, surrogates and what the code page lacks.
constexpr std::array<uint8_t, 0x10000> MakeUnitBytes() {
  std::array<uint8_t, 0x10000> bytes{};
  for (unsigned unit = 1; unit < 0x100; ++unit) {
    if (unit < 0x80 || unit >= 0xA0) bytes[unit] = static_cast<uint8_t>(unit);
  }
  for (unsigned byte = 0x80; byte < 0xA0; ++byte)
    bytes[kHighRow[byte - 0x80]] = static_cast<uint8_t>(byte);
  bytes[kCrUnit] = bytes[kLfUnit] = 0;
  return bytes;
}
constexpr std::array<uint8_t, 0x10000> kUnitBytes = MakeUnitBytes();

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
char32_t Combined(uint16_t high, uint16_t low) {
  return 0x10000 + ((high - 0xD800u) << 10) + (low - 0xDC00u);
}

template <bool kBigEndian>
uint16_t UnitAt(const unsigned char* bytes, std::size_t unit) {
  const unsigned char* at = bytes + 2 * unit;
  return static_cast<uint16_t>(kBigEndian ? at[0] << 8 | at[1] : at[1] << 8 | at[0]);
}

char* PutLineEnd(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

/// Sixteen units are taken in one step where they are plain text.
constexpr std::size_t kLaneUnits = 16;

/// Writes the sixteen units at `at` as bytes and gives how many of them,
/// from the first, are their own byte and no line end: U+0009, U+0020-U+007F
/// and U+00A0-U+00FF, which is almost all of German text. The bytes written
/// for the others are no concern of the caller's.
template <bool kBigEndian>
[[gnu::always_inline]] inline std::size_t PutPlainLanes(const unsigned char* at, char* out) {
#if KALMIRON_VECTOR_STEPS
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  if constexpr (kBigEndian) {
    first = _mm_or_si128(_mm_slli_epi16(first, 8), _mm_srli_epi16(first, 8));
    second = _mm_or_si128(_mm_slli_epi16(second, 8), _mm_srli_epi16(second, 8));
  }
  // The low bytes, exact for the units up to U+00FF, and the high bytes.
  const __m128i low = _mm_packus_epi16(first, second);
  const __m128i high = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
  const __m128i zero = _mm_setzero_si128();
  // Bits 5 and 6 are both clear for U+0000-U+001F and U+0080-U+009F.
  const __m128i control = _mm_cmpeq_epi8(_mm_and_si128(low, _mm_set1_epi8(0x60)), zero);
  const __m128i tab = _mm_cmpeq_epi8(low, _mm_set1_epi8(kTabUnit));
  const unsigned other =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(tab, control))) |
      (~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero))) & 0xFFFFu);
  return other == 0 ? kLaneUnits : static_cast<std::size_t>(std::countr_zero(other));
#else
  for (std::size_t unit = 0; unit < kLaneUnits; ++unit) {
    const uint16_t value = UnitAt<kBigEndian>(at, unit);
    if (value > 0xFF || ((value & 0x60) == 0 && value != kTabUnit)) return unit;
    out[unit] = static_cast<char>(value);
  }
  return kLaneUnits;
#endif
}

}  // namespace

uint8_t Windows1252Byte(char32_t character) {
  if (character == kCrUnit || character == kLfUnit) return static_cast<uint8_t>(character);
  return character < kUnitBytes.size() ? kUnitBytes[character] : 0;
}

void Windows1252Conversion::Restart() {
  std::unique_ptr<char[]> room = std::move(room_);
  const std::size_t roomSize = roomSize_;
  *this = Windows1252Conversion();
  room_ = std::move(room);
  roomSize_ = roomSize;
}

char* Windows1252Conversion::Room(std::size_t size) {
  // A unit waiting from the block before, and every byte made two (LF).
  const std::size_t needed = 2 * size + 8;
  if (roomSize_ < needed) {
    room_ = std::make_unique_for_overwrite<char[]>(needed);
    roomSize_ = needed;
  }
  return room_.get();
}

std::string_view Windows1252Conversion::Written(const char* end) {
  const std::size_t size = static_cast<std::size_t>(end - room_.get());
  if (size != 0) lineOpen_ = end[-1] != '\n';
  return {room_.get(), size};
}

char* Windows1252Conversion::Missing(char32_t character, char* out) {
  if (++missing_ == 1) {
    firstMissing_ = character;
    firstMissingLine_ = lineEnds_ + 1;
  }
  *out = '?';
  return out + 1;
}

template <bool kBigEndian>
char* Windows1252Conversion::TakeUnits(const unsigned char* bytes, std::size_t units, char* out) {
  if (units == 0) return out;
  std::size_t at = 0;
  if (pendingHigh_ != 0) {
    const uint16_t first = UnitAt<kBigEndian>(bytes, 0);
    if (IsLowSurrogate(first)) {
      out = Missing(Combined(pendingHigh_, first), out);
      at = 1;
    } else {
      out = Missing(pendingHigh_, out);
    }
    previous_ = pendingHigh_;
    pendingHigh_ = 0;
  }
  // The unit before `unit` that is not U+0000.
  const auto before = [&](std::size_t unit) {
    while (unit != 0) {
      const uint16_t value = UnitAt<kBigEndian>(bytes, --unit);
      if (value != 0) return value;
    }
    return previous_;
  };
  // The unit at `at` (with the one after it, for a CR LF or a surrogate
  // pair) by the rules; gives how many units it took.
  const auto take = [&](std::size_t unitAt) -> std::size_t {
    const uint16_t unit = UnitAt<kBigEndian>(bytes, unitAt);
    if (const uint8_t byte = kUnitBytes[unit]; byte != 0) {
      *out++ = static_cast<char>(byte);
      return 1;
    }
    const bool last = unitAt + 1 == units;
    const uint16_t next = last ? 0 : UnitAt<kBigEndian>(bytes, unitAt + 1);
    if (unit == kCrUnit || (unit == kLfUnit && before(unitAt) != kCrUnit)) {
      out = PutLineEnd(out);
      ++lineEnds_;
      return unit == kCrUnit && next == kLfUnit ? 2 : 1;
    }
    if (unit == kLfUnit || unit == 0) return 1;  // an LF after a CR; U+0000, dropped
    if (!IsHighSurrogate(unit)) {
      out = Missing(unit, out);
      return 1;
    }
    if (last) {
      pendingHigh_ = unit;
      return 1;
    }
    if (IsLowSurrogate(next)) {
      out = Missing(Combined(unit, next), out);
      return 2;
    }
    out = Missing(unit, out);
    return 1;
  };
  while (at + kLaneUnits <= units) {
    const std::size_t plain = PutPlainLanes<kBigEndian>(bytes + 2 * at, out);
    at += plain;
    out += plain;
    if (plain != kLaneUnits) at += take(at);
  }
  while (at < units) at += take(at);
  previous_ = before(units);
  return out;
}

char* Windows1252Conversion::TakeBytes(const unsigned char* bytes, std::size_t size, char* out) {
  for (std::size_t at = 0; at < size; ++at) {
    const unsigned char byte = bytes[at];
    if (byte == kCrUnit || (byte == kLfUnit && previous_ != kCrUnit)) {
      out = PutLineEnd(out);
      ++lineEnds_;
    } else if (byte != kLfUnit) {
      *out++ = static_cast<char>(byte);
    }
    previous_ = byte;
  }
  return out;
}

std::string_view Windows1252Conversion::Convert(std::string_view block) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
  std::size_t size = block.size();
  char* out = Room(size);
  if (size == 0) return Written(out);
  if (layout_ == Layout::kUndecided) {
    if (!halfUnit_ && size == 1) {
      halfUnit_ = true;
      pending_ = bytes[0];
      return Written(out);
    }
    const unsigned char first = halfUnit_ ? pending_ : bytes[0];
    const unsigned char second = halfUnit_ ? bytes[0] : bytes[1];
    const TextLayout layout = LayoutOf(first, second);
    layout_ = layout.order == TextLayout::kNotUtf16    ? Layout::kNotUtf16
              : layout.order == TextLayout::kBigEndian ? Layout::kBigEndian
                                                       : Layout::kLittleEndian;
    if (layout.mark || layout_ == Layout::kNotUtf16) {
      // The mark is left out; other bytes are taken as they come.
      if (layout.mark) {
        bytes += halfUnit_ ? 1 : 2;
        size -= halfUnit_ ? 1 : 2;
      } else if (halfUnit_) {
        out = TakeBytes(&pending_, 1, out);
      }
      halfUnit_ = false;
    }
  }
  if (layout_ == Layout::kNotUtf16) return Written(TakeBytes(bytes, size, out));
  const bool big = layout_ == Layout::kBigEndian;
  if (halfUnit_ && size != 0) {
    const unsigned char unit[2] = {pending_, bytes[0]};
    out = big ? TakeUnits<true>(unit, 1, out) : TakeUnits<false>(unit, 1, out);
    halfUnit_ = false;
    ++bytes;
    --size;
  }
  out = big ? TakeUnits<true>(bytes, size / 2, out) : TakeUnits<false>(bytes, size / 2, out);
  if (size % 2 != 0) {
    halfUnit_ = true;
    pending_ = bytes[size - 1];
  }
  return Written(out);
}

std::string_view Windows1252Conversion::Finish() {
  char* out = Room(0);
  if (layout_ == Layout::kUndecided) {
    // A file of one byte holds no UTF-16 character.
    if (halfUnit_) {
      layout_ = Layout::kNotUtf16;
      out = TakeBytes(&pending_, 1, out);
    }
  } else if (layout_ != Layout::kNotUtf16) {
    if (pendingHigh_ != 0) out = Missing(pendingHigh_, out);
    if (halfUnit_) out = Missing(kIncomplete, out);
  }
  pendingHigh_ = 0;
  halfUnit_ = false;
  return Written(out);
}

TextFindings Windows1252Conversion::Findings() const {
  TextFindings findings;
  findings.windows1252 = true;
  findings.notUtf16 = layout_ == Layout::kNotUtf16;
  findings.missingFrom1252 = missing_;
  findings.firstMissing = firstMissing_;
  findings.firstMissingLine = firstMissingLine_;
  return findings;
}

}  // namespace kal
