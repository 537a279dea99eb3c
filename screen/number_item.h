#pragma once
// The number item that WriteInt16 and WriteInt32 write: one sign position (a
// blank for zero and positive values, "-" for negative ones), the decimal
// digits without leading zeros, one blank.
//
// The fast path, and what it takes (else the item is formatted):
// | path             | preconditions                                          |
// |------------------|--------------------------------------------------------|
// | NumberCounter's  | no KALMIRON_SCALAR; a value from 0 to 10^8 - 1, one    |
// | count up         | above the item made last and with as many digits       |

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kal {

/// Room for the longest number item: sign, ten digits, blank.
using NumberText = std::array<char, 12>;

/// Formats `value` into `text` and gives the item, which lies at its end.
std::string_view FormatNumber(int32_t value, NumberText& text);

/// The length of the item of `value` (3 to 12), without formatting it.
int NumberLength(int32_t value);

/// Number items made one after the other, as the line count makes them: the
/// item of the value one above the last is made by counting the last item's
/// digits up, which is cheaper than formatting it. The digits are counted in
/// a register and stored once, straight where the item goes: read back from
/// memory right after single bytes of them changed, they would wait for
/// those stores on every line.
class NumberCounter {
 public:
  /// Bytes that Store may write, past the item as well.
  static constexpr std::size_t kStoreRoom = sizeof(NumberText);

  /// Makes the item of `value` and gives its length. Inline for the item of
  /// the value one above the last, which the line count makes for every line.
  [[gnu::always_inline]] int Count(int32_t value) {
    // A value with one digit more is made anew, as is any other.
    if (value != next_ || value == nextPower_) [[unlikely]]
      return CountAnew(value);
    digitValues_ = CountUp(digitValues_);
    next_ = int64_t{value} + 1;
    digits_ = DigitsInOrder(digitValues_, unusedBits_);
    return length_;
  }

  /// The length of the item made last (3 to 12).
  int Length() const { return length_; }

  /// The value whose item Count makes by counting up, or one that no int32_t
  /// is while the item made last is not counted.
  int64_t Next() const { return next_; }

  /// Whether the item of `value`, at least Next(), is counted with as many
  /// digits as the item made last: no power of ten lies between them.
  bool CountsWithinDigits(int64_t value) const { return counted_ && value < nextPower_; }

  /// The smallest value with a digit more than the counted item made last.
  int32_t NextPower() const { return nextPower_; }

  /// Counts on from the item made last to the item of `last` (none when it
  /// is below Next()), storing each item followed by `lineEnd` at `to`, one
  /// after the other, and gives the place after them. The items have as many
  /// digits as the one made last (CountsWithinDigits(last)); `to` has room for
  /// kStoreRoom bytes from each item on. Inline, so that the line end's size
  /// is known.
  [[gnu::always_inline]] char* CountOnAndStore(int64_t last, std::string_view lineEnd, char* to) {
    const auto length = static_cast<std::size_t>(length_);
    uint64_t digitValues = digitValues_;
    uint64_t digits = digits_;
    for (int64_t value = next_; value <= last; ++value) {
      digitValues = CountUp(digitValues);
      digits = DigitsInOrder(digitValues, unusedBits_);
      StoreCounted(to, digits, length);
      std::memcpy(to + length, lineEnd.data(), lineEnd.size());
      to += length + lineEnd.size();
    }
    if (last >= next_) {
      digitValues_ = digitValues;
      digits_ = digits;
      next_ = last + 1;
    }
    return to;
  }

  /// Stores the item made last at `to`, which has room for kStoreRoom bytes;
  /// those past the item may change.
  [[gnu::always_inline]] void Store(char* to) const {
    const auto length = static_cast<std::size_t>(length_);
    if (!counted_) {
      std::memcpy(to, text_.data(), text_.size());
      return;
    }
    StoreCounted(to, digits_, length);
  }

 private:
  /// The values counted in a register: from 0 to one below 10^8.
  static constexpr int32_t kCountedLimit = 100000000;

  /// One in every byte of a word.
  static constexpr uint64_t kEveryByte = 0x0101010101010101;

  // Digits of one byte each, the last in the lowest byte, counted up by one.
  // Each digit is lifted by 246, so that a 9 is 255 and the carry of the add
  // runs through it; the bytes it ran through are 0 then and stand for the
  // digit 0, the others (their top bit set) lose the lift again.
  static constexpr uint64_t CountUp(uint64_t digitValues) {
    const uint64_t lifted = digitValues + 246 * kEveryByte + 1;
    return lifted - ((lifted >> 7) & kEveryByte) * 246;
  }

  // The characters of the digits in the order they lie in memory, the bytes
  // after them 0; `unused` is 8 times the bytes without a digit.
  static constexpr uint64_t DigitsInOrder(uint64_t digitValues, int unused) {
    const uint64_t characters = digitValues | '0' * kEveryByte;
    if constexpr (std::endian::native == std::endian::little) {
      return __builtin_bswap64(characters) >> unused;
    } else {
      return characters << unused;
    }
  }

  /// Stores the counted item of `length` whose digits are `digits` at `to`,
  /// with the bytes past it up to kStoreRoom changed.
  [[gnu::always_inline]] static void StoreCounted(char* to, uint64_t digits, std::size_t length) {
    to[0] = ' ';
    std::memcpy(to + 1, &digits, sizeof digits);
    to[length - 1] = ' ';
  }

  /// Count for any other value.
  int CountAnew(int32_t value);
  /// Makes the item of a value that is not counted. Kept out of line: its
  /// room for the text would cost the counted item a guard of the stack.
  [[gnu::noinline, gnu::cold]] void Format(int32_t value);
  /// Notes that the counted value has `count` digits.
  void SetDigitCount(int count);

  /// True while the item is the digits below; otherwise it lies in `text_`.
  bool counted_ = false;
  /// The value whose item is counted up from this one's, or one that no
  /// int32_t is while this item is not counted.
  int64_t next_ = INT64_MIN;
  int length_ = 0;
  /// 8 times the bytes of `digits_` without a digit.
  int unusedBits_ = 0;
  /// The smallest value with one digit more than the counted value: its
  /// digits would not fit above 8.
  int32_t nextPower_ = 0;
  /// The digits' values, the last digit in the lowest byte.
  uint64_t digitValues_ = 0;
  /// The digits as characters in the order they are stored, none after them.
  uint64_t digits_ = 0;
  /// An item that is not counted, at the start.
  NumberText text_{};
};

}  // namespace kal
