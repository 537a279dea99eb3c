#include "runtime/byte_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kal {
namespace {

// Every length up to past the inline sizes, into a place of its own and into
// places that overlap the source from either side, as memmove gives it.
TEST(MoveBytes, AsMemmoveForEveryLengthAndOverlap) {
  std::string source(100, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 50);
  for (std::size_t n = 0; n <= 40; ++n) {
    for (const int shift : {-40, -9, -3, -1, 1, 2, 7, 16, 20}) {
      SCOPED_TRACE(testing::Message() << n << " bytes, shifted by " << shift);
      std::string expected = source;
      std::string moved = source;
      std::memmove(expected.data() + 40 + shift, expected.data() + 40, n);
      MoveBytes(moved.data() + 40 + shift, moved.data() + 40, n);
      EXPECT_EQ(moved, expected);
    }
  }
}

}  // namespace
}  // namespace kal
