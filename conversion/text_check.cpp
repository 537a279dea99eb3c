#include "conversion/text_check.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// The helpers below take and give Lanes by value; they are always inlined, so
// how a call would pass them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

/// Sixteen units side by side, as they lie in memory; the compiler makes of it
/// the widest steps the processor has. Each comparison gives all bits of a
/// lane for true.
using Lanes = uint16_t __attribute__((vector_size(32)));
constexpr std::size_t kLaneUnits = sizeof(Lanes) / 2;
/// The units of one span. The runs below take text span by span and hand a
/// span that holds what they cannot count to the unit-by-unit rules.
constexpr std::size_t kSpanUnits = 256;
/// The span from unit `at` on: kSpanUnits, or at the end of `units` the
/// whole lanes left; 0 when not even one is left.
constexpr std::size_t SpanLength(std::size_t at, std::size_t units) {
  return std::min(kSpanUnits, (units - at) / kLaneUnits * kLaneUnits);
}
/// A lane counts at most kSpanUnits / kLaneUnits per span; its sum is taken
/// after this many spans, well before 16 bits overflow.
constexpr std::size_t kSpansPerSum = 2048;

/// The units the runs look for, as they lie in memory in one byte order.
struct UnitValues {
  uint16_t cr, lf, high, surrogateMask, surrogate;
};
constexpr UnitValues kLittleEndianValues = {kCr, kLf, 0xFF00, 0xF800, 0xD800};
constexpr UnitValues kBigEndianValues = {kCr << 8, kLf << 8, 0x00FF, 0x00F8, 0x00D8};

/// What runs of spans counted.
struct RunTotals {
  uint64_t lineEnds = 0;
  uint64_t beyondLatin1 = 0;
  bool lfOnlyLineEnds = false;
};

[[gnu::always_inline]] inline Lanes LanesAt(const unsigned char* at) {
  Lanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

[[gnu::always_inline]] inline bool AnySet(Lanes lanes) {
  uint64_t words[sizeof lanes / 8];
  std::memcpy(words, &lanes, sizeof lanes);
  uint64_t any = 0;
  for (const uint64_t word : words) any |= word;
  return any != 0;
}

[[gnu::always_inline]] inline uint64_t Sum(Lanes lanes) {
  uint64_t sum = 0;
  for (std::size_t lane = 0; lane < kLaneUnits; ++lane) sum += lanes[lane];
  return sum;
}

/// Takes whole spans of the units from `at` (at least 1) on, up to `units`,
/// and gives where it stopped: at the first span that holds a unit beyond
/// U+00FF while `kLineEnds` (the line ends are counted, nothing is found
/// yet), or a surrogate while not (the characters beyond U+00FF are counted);
/// or after the last whole span. Looks for LF-only line ends while
/// `kFindLf`. Each span costs a few steps for every sixteen units and no
/// branch but its last.
template <bool kLineEnds, bool kFindLf>
[[gnu::always_inline]] inline std::size_t RunSpans(const unsigned char* bytes, std::size_t at,
                                                   std::size_t units, const UnitValues& values,
                                                   RunTotals& totals) {
  const Lanes cr = Lanes{} + values.cr, lf = Lanes{} + values.lf, high = Lanes{} + values.high;
  const Lanes surrogateMask = Lanes{} + values.surrogateMask;
  const Lanes surrogate = Lanes{} + values.surrogate;
  const std::size_t start = at;
  // Each lane counts down: a comparison's true is all bits, that is -1.
  Lanes counted{};
  std::size_t spans = 0, taken = 0;
  const auto sum = [&] {
    const uint64_t count = Sum(-counted);
    if constexpr (kLineEnds) {
      totals.lineEnds += count;
    } else {
      // Counted were the units up to U+00FF.
      totals.beyondLatin1 += taken - count;
    }
    counted = Lanes{};
    spans = taken = 0;
  };
  for (std::size_t length; (length = SpanLength(at, units)) != 0; at += length) {
    const unsigned char* span = bytes + 2 * at;
    // What makes the span one for the unit-by-unit rules; the span's count;
    // its LF units without a CR before them.
    Lanes odd{}, count{}, lfAlone{};
    for (std::size_t k = 0; k < length; k += kLaneUnits) {
      const Lanes here = LanesAt(span + 2 * k);
      if constexpr (kLineEnds) {
        odd |= here;
      } else {
        odd |= (Lanes)((here & surrogateMask) == surrogate);
        count += (Lanes)((here & high) == 0);
      }
      if constexpr (kLineEnds || kFindLf) {
        // The units one before: a CR there is counted as a line end (so the
        // count is of the units one before the run's; fixed at its end) and
        // tells the LF after it from an LF alone.
        const Lanes crBefore = (Lanes)(LanesAt(span + 2 * k - 2) == cr);
        if constexpr (kLineEnds) count += crBefore;
        lfAlone += (Lanes)(here == lf) & ~crBefore;
      }
    }
    if constexpr (kLineEnds) odd &= high;
    if (AnySet(odd)) break;
    if (kFindLf && AnySet(lfAlone)) totals.lfOnlyLineEnds = true;
    counted += count;
    if constexpr (kLineEnds) counted += lfAlone;
    taken += length;
    if (++spans == kSpansPerSum) sum();
  }
  sum();
  if constexpr (kLineEnds) {
    // The CRs counted were those of the units from one before the first to
    // one before the last taken.
    const auto isCr = [&](std::size_t unit) {
      uint16_t value;
      std::memcpy(&value, bytes + 2 * unit, 2);
      return value == values.cr;
    };
    totals.lineEnds = totals.lineEnds + isCr(at - 1) - isCr(start - 1);
  }
  return at;
}

// The three runs: before the first character beyond U+00FF, after it, and
// once LF-only line ends have been found too. Each is built for the widest
// steps the processor has, where the host picks the build at start.
#if defined(__x86_64__) && defined(__linux__)
#define KALMIRON_WIDEST_STEPS [[gnu::target_clones("avx2", "default")]]
#else
#define KALMIRON_WIDEST_STEPS
#endif

KALMIRON_WIDEST_STEPS std::size_t RunLineEnds(const unsigned char* bytes, std::size_t at,
                                              std::size_t units, const UnitValues& values,
                                              RunTotals& totals) {
  return RunSpans<true, true>(bytes, at, units, values, totals);
}

KALMIRON_WIDEST_STEPS std::size_t RunBeyond(const unsigned char* bytes, std::size_t at,
                                            std::size_t units, const UnitValues& values,
                                            RunTotals& totals) {
  return RunSpans<false, true>(bytes, at, units, values, totals);
}

KALMIRON_WIDEST_STEPS std::size_t RunBeyondOnly(const unsigned char* bytes, std::size_t at,
                                                std::size_t units, const UnitValues& values,
                                                RunTotals& totals) {
  return RunSpans<false, false>(bytes, at, units, values, totals);
}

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
  const TextLayout layout = LayoutOf(first, second);
  if (layout.order == TextLayout::kNotUtf16) {
    order_ = Order::kNotUtf16;
    found_.notUtf16 = true;
    return false;
  }
  const bool big = layout.order == TextLayout::kBigEndian;
  order_ = big ? Order::kBigEndian : Order::kLittleEndian;
  if (!layout.mark) TakeUnit(big ? second : first);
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
  // The first unit of the block goes alone, so that every unit of the runs
  // has the one before it in the block.
  TakeUnit(UnitAt(bytes, 0, big));
  std::size_t at = 1;
  if constexpr (std::endian::native == std::endian::little) {
    const UnitValues& values = big ? kBigEndianValues : kLittleEndianValues;
    while (SpanLength(at, units) != 0) {
      RunTotals totals;
      if (found_.beyondLatin1 == 0) {
        at = RunLineEnds(bytes, at, units, values, totals);
      } else if (!found_.lfOnlyLineEnds) {
        at = RunBeyond(bytes, at, units, values, totals);
      } else {
        at = RunBeyondOnly(bytes, at, units, values, totals);
      }
      lineEnds_ += totals.lineEnds;
      found_.beyondLatin1 += totals.beyondLatin1;
      found_.lfOnlyLineEnds = found_.lfOnlyLineEnds || totals.lfOnlyLineEnds;
      previous_ = UnitAt(bytes, at - 1, big);
      // The span that stopped the run, if one did, unit by unit.
      for (const std::size_t end = at + SpanLength(at, units); at < end; ++at)
        TakeUnit(UnitAt(bytes, at, big));
    }
  }
  for (; at < units; ++at) TakeUnit(UnitAt(bytes, at, big));
}

}  // namespace kal
