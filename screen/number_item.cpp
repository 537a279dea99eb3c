#include "screen/number_item.h"

#include <bit>
#include <cstddef>

namespace kal {
namespace {

/// 10 to the power of the index.
constexpr std::array<uint32_t, 10> kPowersOfTen = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

/// The two digits of every number 0-99, one after the other.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// The absolute value; that of the smallest value fits as well.
uint32_t Magnitude(int32_t value) {
  return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

}  // namespace

// The line count is formatted for every converted line off the console, so
// the digits go two at a time.
std::string_view FormatNumber(int32_t value, NumberText& text) {
  std::size_t start = text.size();
  text[--start] = ' ';
  uint32_t magnitude = Magnitude(value);
  for (; magnitude >= 100; magnitude /= 100) {
    start -= 2;
    const std::size_t pair = 2 * (magnitude % 100);
    text[start] = kDigitPairs[pair];
    text[start + 1] = kDigitPairs[pair + 1];
  }
  if (magnitude >= 10) {
    start -= 2;
    text[start] = kDigitPairs[2 * magnitude];
    text[start + 1] = kDigitPairs[2 * magnitude + 1];
  } else {
    text[--start] = static_cast<char>('0' + magnitude);
  }
  text[--start] = value < 0 ? '-' : ' ';
  return {text.data() + start, text.size() - start};
}

int NumberLength(int32_t value) {
  // The bit width gives the power of ten to within one (1233 / 4096 is just
  // above log10 2); one comparison settles it. Zero has one digit, as 1 has.
  const uint32_t magnitude = Magnitude(value) | 1;
  // Older standard libraries give bit_width the argument's type, newer ones int.
  const int power = (static_cast<int>(std::bit_width(magnitude)) * 1233) >> 12;
  const int digits = power + 1 - (magnitude < kPowersOfTen[static_cast<std::size_t>(power)]);
  return digits + 2;
}

std::string_view NumberCounter::Item(int32_t value) {
  if (start_ == text_.size() || value_ < 0 || int64_t{value} != int64_t{value_} + 1) {
    start_ = static_cast<std::size_t>(FormatNumber(value, text_).data() - text_.data());
  } else {
    // From the last digit (before the closing blank), nines become zeros up
    // to the first other digit, which goes up; a run of nines through the
    // first digit grows the item by one. Ten nines lie past the largest
    // value, so the item always has room.
    std::size_t digit = text_.size() - 2;
    while (digit > start_ && text_[digit] == '9') text_[digit--] = '0';
    if (digit == start_) {
      text_[digit] = '1';
      text_[--start_] = ' ';
    } else {
      ++text_[digit];
    }
  }
  value_ = value;
  return {text_.data() + start_, text_.size() - start_};
}

}  // namespace kal
