#include "screen/number_item.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/shown_texts.h"

namespace kal {
namespace {

using testing::NumberItem;

TEST(NumberItem, FormatAndLengthAtEveryPowerOfTen) {
  std::vector<int64_t> values{0, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (const int64_t near : {power - 1, power, power + 1, 2 * power, 9 * power + 9}) {
      values.push_back(near);
      values.push_back(-near);
    }
  }
  for (const int64_t value : values) {
    if (value < INT32_MIN || value > INT32_MAX) continue;
    SCOPED_TRACE(value);
    NumberText text;
    const std::string_view item = FormatNumber(static_cast<int32_t>(value), text);
    EXPECT_EQ(item, NumberItem(value));
    EXPECT_EQ(NumberLength(static_cast<int32_t>(value)),
              static_cast<int>(NumberItem(value).size()));
  }
}

// The counter gives the formatted item for every value, counted up across
// each power of ten and wrapping as the line count does, or jumping anywhere.
TEST(NumberItem, CounterGivesTheFormattedItem) {
  std::vector<int32_t> values{-3, -2, -1, 0, 1, 2, 7, 7, 6, INT32_MIN};
  // Every carry pattern of the lower digits, then each power of ten.
  for (int32_t value = 0; value <= 20000; ++value) values.push_back(value);
  for (int64_t power = 10; power <= 1000000000; power *= 10) {
    for (int64_t value = power - 12; value <= power + 12; ++value) {
      values.push_back(static_cast<int32_t>(value));
    }
  }
  for (int32_t value = INT32_MAX - 3; value != INT32_MIN + 2;) {
    values.push_back(value);
    value = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
  }
  NumberCounter counter;
  for (const int32_t value : values) {
    SCOPED_TRACE(value);
    counter.Count(value);
    // Stored over bytes that are not blanks or digits, so that a byte the
    // item leaves out shows.
    std::array<char, NumberCounter::kStoreRoom> stored;
    stored.fill('x');
    counter.Store(stored.data());
    EXPECT_EQ(std::string_view(stored.data(), static_cast<std::size_t>(counter.Length())),
              NumberItem(value));
  }
}

}  // namespace
}  // namespace kal
