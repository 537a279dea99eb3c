#include "conversion/text_check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kal {
namespace {

constexpr uint16_t kCr = 0x0D;
constexpr uint16_t kLf = 0x0A;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

uint16_t UnitAt(const unsigned char* bytes, std::size_t unit, bool bigEndian) {
  const unsigned char* at = bytes + 2 * unit;
  return static_cast<uint16_t>(bigEndian ? at[0] << 8 | at[1] : at[1] << 8 | at[0]);
}

#if defined(__SSE2__)
/// The eight units at `at` as the lanes' values.
inline __m128i UnitsAt(const unsigned char* at, bool bigEndian) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return bigEndian ? _mm_or_si128(_mm_slli_epi16(bytes, 8), _mm_srli_epi16(bytes, 8)) : bytes;
}

inline int Bits(__m128i mask) { return _mm_movemask_epi8(mask); }
#endif

}  // namespace

void TextCheck::Look(std::string_view block) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
  std::size_t size = block.size();
  if (order_ == Order::kNotUtf16 || size == 0) return;
  if (halfUnit_) {
    halfUnit_ = false;
    if (order_ == Order::kUndecided) {
      if (!Decide(pending_, bytes[0])) return;
    } else {
      const unsigned char unit[2] = {pending_, bytes[0]};
      TakeUnit(UnitAt(unit, 0, order_ == Order::kBigEndian));
    }
    ++bytes;
    --size;
  } else if (order_ == Order::kUndecided && size >= 2) {
    if (!Decide(bytes[0], bytes[1])) return;
    bytes += 2;
    size -= 2;
  }
  if (order_ != Order::kUndecided) TakeUnits(bytes, size / 2);
  if (size % 2 != 0) {
    pending_ = bytes[size - 1];
    halfUnit_ = true;
  }
}

TextFindings TextCheck::Findings() const {
  TextFindings findings = found_;
  // A file of one byte holds no UTF-16 character.
  if (order_ == Order::kUndecided && halfUnit_) findings.notUtf16 = true;
  return findings;
}

bool TextCheck::Decide(unsigned char first, unsigned char second) {
  if (first == 0xFF && second == 0xFE) {
    order_ = Order::kLittleEndian;
  } else if (first == 0xFE && second == 0xFF) {
    order_ = Order::kBigEndian;
  } else if (first != 0 && second == 0) {
    order_ = Order::kLittleEndian;
    TakeUnit(first);
  } else if (first == 0 && second != 0) {
    order_ = Order::kBigEndian;
    TakeUnit(second);
  } else {
    order_ = Order::kNotUtf16;
    found_.notUtf16 = true;
    return false;
  }
  return true;
}

void TextCheck::TakeUnit(uint16_t unit) {
  if (unit > 0xFF) {
    if (IsLowSurrogate(unit) && IsHighSurrogate(previous_)) {
      // The second half of a character already counted.
      if (found_.beyondLatin1 == 1 && found_.firstBeyond == previous_)
        found_.firstBeyond = 0x10000 + ((previous_ - 0xD800u) << 10) + (unit - 0xDC00u);
    } else if (++found_.beyondLatin1 == 1) {
      found_.firstBeyond = unit;
      found_.firstBeyondLine = lineEnds_ + 1;
    }
  } else if (unit == kCr) {
    ++lineEnds_;
  } else if (unit == kLf && previous_ != kCr) {
    ++lineEnds_;
    found_.lfOnlyLineEnds = true;
  }
  previous_ = unit;
}

void TextCheck::TakeUnits(const unsigned char* bytes, std::size_t units) {
  if (units == 0) return;
  const bool big = order_ == Order::kBigEndian;
  std::size_t i = 0;
#if defined(__SSE2__)
  // The first unit after the block's start goes alone, so that every unit
  // looked at below has the one before it in the block.
  TakeUnit(UnitAt(bytes, 0, big));
  i = 1;
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
  // Every line end is a unit below this, and few other units of text are.
  const __m128i control = _mm_set1_epi16(kCr + 1);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 32 <= units; i += 32) {
    // The common run of text: 32 units, none beyond U+00FF and none below
    // U+000E, or its few line ends found by their bits.
    const unsigned char* at = bytes + 2 * i;
    const __m128i a = UnitsAt(at, big), b = UnitsAt(at + 16, big);
    const __m128i c = UnitsAt(at + 32, big), d = UnitsAt(at + 48, big);
    const __m128i above = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), high);
    if (Bits(_mm_cmpeq_epi8(above, zero)) != 0xFFFF) {
      previous_ = UnitAt(bytes, i - 1, big);
      for (std::size_t k = i; k < i + 32; ++k) TakeUnit(UnitAt(bytes, k, big));
      continue;
    }
    // Two bits for each unit below U+000E, from the first unit on.
    uint64_t low = static_cast<uint64_t>(Bits(_mm_cmplt_epi16(a, control))) |
                   static_cast<uint64_t>(Bits(_mm_cmplt_epi16(b, control))) << 16 |
                   static_cast<uint64_t>(Bits(_mm_cmplt_epi16(c, control))) << 32 |
                   static_cast<uint64_t>(Bits(_mm_cmplt_epi16(d, control))) << 48;
    while (low != 0) {
      const std::size_t k = i + static_cast<std::size_t>(__builtin_ctzll(low)) / 2;
      low &= low - 1;
      low &= low - 1;  // both bits of the unit
      const uint16_t unit = UnitAt(bytes, k, big);
      if (unit == kCr) {
        ++lineEnds_;
      } else if (unit == kLf && UnitAt(bytes, k - 1, big) != kCr) {
        ++lineEnds_;
        found_.lfOnlyLineEnds = true;
      }
    }
  }
  previous_ = UnitAt(bytes, i - 1, big);
#endif
  for (; i < units; ++i) TakeUnit(UnitAt(bytes, i, big));
}

}  // namespace kal
