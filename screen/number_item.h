#pragma once
// The number item that WriteInt16 and WriteInt32 write: one sign position (a
// blank for zero and positive values, "-" for negative ones), the decimal
// digits without leading zeros, one blank.

#include <array>
#include <cstdint>
#include <string_view>

namespace kal {

/// Room for the longest number item: sign, ten digits, blank.
using NumberText = std::array<char, 12>;

/// Formats `value` into `text` and gives the item, which lies at its end.
std::string_view FormatNumber(int32_t value, NumberText& text);

/// The length of the item of `value` (3 to 12), without formatting it.
int NumberLength(int32_t value);

}  // namespace kal
