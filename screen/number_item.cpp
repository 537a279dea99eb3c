#include "screen/number_item.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "runtime/fast_paths.h"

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

// The digits of `value` (below 10^8), one byte each, the last in the lowest.
uint64_t DigitValues(uint32_t value) {
  uint64_t digitValues = 0;
  int shift = 0;
  do {
    digitValues |= uint64_t{value % 10} << shift;
    value /= 10;
    shift += 8;
  } while (value != 0);
  return digitValues;
}

// How many digits there are: the bytes up to the highest that is not 0; zero
// has one digit.
int DigitCount(uint64_t digitValues) {
  return (static_cast<int>(std::bit_width(digitValues | 1)) + 7) / 8;
}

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

void NumberCounter::Format(int32_t value) {
  counted_ = false;
  next_ = INT64_MIN;
  NumberText formatted;
  const std::string_view item = FormatNumber(value, formatted);
  std::copy(item.begin(), item.end(), text_.begin());
  length_ = static_cast<int>(item.size());
}

int NumberCounter::CountAnew(int32_t value) {
  if (!kFastPaths || value < 0 || value >= kCountedLimit) {
    Format(value);
    return length_;
  }
  digitValues_ = DigitValues(static_cast<uint32_t>(value));
  SetDigitCount(DigitCount(digitValues_));
  counted_ = true;
  next_ = int64_t{value} + 1;
  digits_ = DigitsInOrder(digitValues_, unusedBits_);
  return length_;
}

void NumberCounter::SetDigitCount(int count) {
  length_ = count + 2;
  unusedBits_ = 8 * (8 - count);
  nextPower_ = static_cast<int32_t>(kPowersOfTen[static_cast<std::size_t>(count)]);
}

}  // namespace kal
