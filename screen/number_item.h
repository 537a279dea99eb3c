#pragma once
// The number item that WriteInt16 and WriteInt32 write: one sign position (a
// blank for zero and positive values, "-" for negative ones), the decimal
// digits without leading zeros, one blank.

#include <array>
#include <cstddef>
#include <cstdint>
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
/// digits up, which is cheaper than formatting it.
class NumberCounter {
 public:
  /// The item of `value`; it stays valid until the next call.
  std::string_view Item(int32_t value);

 private:
  NumberText text_{};
  /// Where the last item starts in `text_`; none yet while it is the end.
  std::size_t start_ = text_.size();
  int32_t value_ = 0;
};

}  // namespace kal
