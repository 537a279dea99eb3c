#pragma once
// The number item that WriteInt16 and WriteInt32 write: one sign position (a
// blank for zero and positive values, "-" for negative ones), the decimal
// digits without leading zeros, one blank.

#include <array>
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

  /// Makes the item of `value`.
  void Count(int32_t value);

  /// The length of the item made last (3 to 12).
  int Length() const { return length_; }

  /// Stores the item made last at `to`, which has room for kStoreRoom bytes;
  /// those past the item may change.
  [[gnu::always_inline]] void Store(char* to) const {
    const auto length = static_cast<std::size_t>(length_);
    if (!counted_) {
      std::memcpy(to, text_.data(), text_.size());
      return;
    }
    to[0] = ' ';
    std::memcpy(to + 1, &digits_, sizeof digits_);
    to[length - 1] = ' ';
  }

 private:
  /// The values counted in a register: from 0 to one below 10^8.
  static constexpr int32_t kCountedLimit = 100000000;

  /// Makes the item of a value that is not counted. Kept out of line: its
  /// room for the text would cost the counted item a guard of the stack.
  [[gnu::noinline, gnu::cold]] void Format(int32_t value);

  /// True while the item is the digits below; otherwise it lies in `text_`.
  bool counted_ = false;
  int32_t value_ = 0;
  int length_ = 0;
  /// The digits' values, the last digit in the lowest byte.
  uint64_t digitValues_ = 0;
  /// The digits as characters in the order they are stored, none after them.
  uint64_t digits_ = 0;
  /// An item that is not counted, at the start.
  NumberText text_{};
};

}  // namespace kal
