/*
 * Checks byte strings at the edges of their ranges: positions and counts, the length limit, and
 * the string space that all values share. Error cases run in a lambda whose raised error number is
 * compared. The space tests depend on the order of their steps, since each step leaves a known
 * number of bytes free for the next, and the fullest ones need the space nearly empty at their
 * start.
 */
#include "runtime/byte_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

#include "runtime/runtime_error.h"
#include "tests/raised_error.h"
#include "tests/test_support.h"

namespace kal {
namespace {

using testing::RaisedError;

// A plain literal ends at its first NUL here, so cases with NUL bytes pass a std::string made with
// the s suffix.
ByteString B(std::string_view bytes) { return ByteString(bytes); }

TEST(ByteString, SubstringEdges) {
  const ByteString abc = B("abc");
  struct Case {
    int start, count;
    std::string result;
  };
  for (const Case& c : std::vector<Case>{{4, 1, ""},
                                         {100, 1, ""},
                                         {3, 5, "c"},
                                         {1, 32767, "abc"},
                                         {1, 0, ""},
                                         {2, 1, "b"},
                                         {1, 3, "abc"}}) {
    EXPECT_EQ(Substring(abc, c.start, c.count).View(), c.result) << c.start << "," << c.count;
  }
  EXPECT_EQ(Substring(ByteString(), 1, 5).View(), "");
  // The pair {100, -1} shows that the arguments are checked before a start past the end gives the
  // empty string.
  for (auto [start, count] :
       std::vector<std::pair<int, int>>{{0, 1}, {-1, 1}, {1, -1}, {100, -1}}) {
    EXPECT_EQ(RaisedError([&] { Substring(abc, start, count); }), kIllegalFunctionCall)
        << start << "," << count;
  }
}

TEST(ByteString, FindEdges) {
  const ByteString ten = B("0123456789");
  const ByteString twice = B("xxABxxxxAB");
  struct Case {
    int start;
    ByteString s, pattern;
    int result;
  };
  // The start itself counts, so "AB" is found at 3 from 3 but at 9 from 4. Four bytes in ten can
  // begin at 7 at the latest, so a search from 8 gives 0. An empty pattern is found at the start,
  // provided that lies within s.
  const std::vector<Case> cases{
      {1, B("abc"), B(""), 1},   {4, B("abc"), B(""), 0},      {3, B("abc"), B(""), 3},
      {1, B(""), B(""), 0},      {1, B(""), B("a"), 0},        {8, ten, B("6789"), 0},
      {7, ten, B("6789"), 7},    {7, ten, B("5678"), 0},       {1, twice, B("AB"), 3},
      {3, twice, B("AB"), 3},    {4, twice, B("AB"), 9},       {1, B("ab"), B("abc"), 0},
      {1, B("aAb"), B("ab"), 0}, {2, B("a\0b"s), B("\0"s), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.start, c.s, c.pattern), c.result)
        << c.s.View() << " / " << c.pattern.View() << " from " << c.start;
  }
  // Start 0 is an error even when both strings are empty, because it is tested before the early
  // returns.
  EXPECT_EQ(RaisedError([] { Find(0, ByteString(), ByteString()); }), kIllegalFunctionCall);
  EXPECT_EQ(RaisedError([&] { Find(-3, ten, B("1")); }), kIllegalFunctionCall);
}

TEST(ByteString, LeftAndRightParts) {
  const ByteString five = B("abcde");
  EXPECT_EQ(LeftPart(five, 7).View(), "abcde");
  EXPECT_EQ(RightPart(five, 7).View(), "abcde");
  EXPECT_EQ(LeftPart(five, 0).View(), "");
  EXPECT_EQ(RightPart(five, 0).View(), "");
  EXPECT_EQ(LeftPart(five, 2).View(), "ab");
  EXPECT_EQ(RightPart(five, 2).View(), "de");
  EXPECT_EQ(LeftPart(ByteString(), 3).View(), "");
  EXPECT_EQ(RaisedError([&] { LeftPart(five, -1); }), kIllegalFunctionCall);
  EXPECT_EQ(RaisedError([&] { RightPart(five, -1); }), kIllegalFunctionCall);
}

TEST(ByteString, CharStringLowerCaseEquals) {
  // The view is given its length, as one made from the literal alone would be empty.
  EXPECT_EQ(CharString(0).View(), std::string_view("\0", 1));
  EXPECT_EQ(CharString(255).View(), "\xFF");
  EXPECT_EQ(RaisedError([] { CharString(256); }), kIllegalFunctionCall);
  EXPECT_EQ(RaisedError([] { CharString(-1); }), kIllegalFunctionCall);

  // 0x41 and 0x5A are the ends of A-Z and change; 0x40 and 0x5B lie just outside and stay, as do
  // the bytes above 0x7F.
  EXPECT_EQ(LowerCase(B("\x41\x5A\x5B\x8E\x99\x9A\x61\x40")).View(),
            "\x61\x7A\x5B\x8E\x99\x9A\x61\x40");

  EXPECT_TRUE(Equals(ByteString(), ByteString()));
  EXPECT_FALSE(Equals(ByteString(), B("a")));
  EXPECT_FALSE(Equals(B("ab"), B("abc")));
  EXPECT_FALSE(Equals(B("A"), B("a")));
  EXPECT_FALSE(Equals(B("a"), B("a ")));
}

TEST(ByteString, LengthLimit) {
  const ByteString a(std::string(16384, 'a'));
  const ByteString b(std::string(16383, 'b'));
  EXPECT_EQ(RaisedError([&] { Concat(a, a); }), kIllegalFunctionCall);
  // 16,384 + 16,383 is exactly the limit. Beside a and b the result brings the space to 65,534
  // bytes, one below its capacity, and the temporary is gone before `grown` needs as much.
  EXPECT_EQ(Length(Concat(a, b)), 32767);
  EXPECT_EQ(RaisedError([] { ByteString(std::string(32768, 'x')); }), kIllegalFunctionCall);
  ByteString grown(std::string(32767, 'x'));
  EXPECT_EQ(RaisedError([&] { grown.Append("y"); }), kIllegalFunctionCall);
  EXPECT_EQ(Length(grown), 32767);
}

TEST(ByteString, ValueSemantics) {
  ByteString a = B("abc");
  ByteString b = a;
  b.MutableData()[0] = 'X';
  EXPECT_EQ(a.View(), "abc");
  EXPECT_EQ(b.View(), "Xbc");
  a = b;
  b.Truncate(1);
  EXPECT_EQ(a.View(), "Xbc");
  EXPECT_EQ(b.View(), "X");
}

TEST(StringSpace, AccountsEveryHeldValueAndRaises14WhenFull) {
  const std::size_t before = StringSpaceUsed();
  {
    ByteString a(std::string(1000, 'a'));
    ByteString b = a;
    // The move hands over b's 1,000 bytes without counting them again, so three variables hold
    // 2,000, and cutting c to 10 leaves 1,010.
    ByteString c = std::move(b);
    EXPECT_EQ(StringSpaceUsed(), before + 2000);
    c.Truncate(10);
    EXPECT_EQ(StringSpaceUsed(), before + 1010);
  }
  EXPECT_EQ(StringSpaceUsed(), before);

  // Two strings of the longest length fill the space; two bytes more do not fit.
  ByteString big(std::string(32767, 'x'));
  ByteString twin = big;
  EXPECT_EQ(RaisedError([] { ByteString(std::string(2, 'z')); }), kOutOfStringSpace);
  EXPECT_EQ(RaisedError([&] { Concat(big, big); }),
            kIllegalFunctionCall);  // length is checked first
  twin.Truncate(16000);
  // With 32,767 + 16,000 bytes held, 16,768 are free: the first half of the result fits, and the
  // second finds only 768.
  EXPECT_EQ(RaisedError([&] { Concat(twin, twin); }), kOutOfStringSpace);
  // This fits only because the failed Concat gave its first half back. It leaves 768 bytes free,
  // too few for the 1,000 appended next.
  ByteString third(std::string(16000, 'q'));
  EXPECT_EQ(RaisedError([&] { twin.Append(std::string(1000, 'z')); }), kOutOfStringSpace);
  EXPECT_EQ(Length(twin), 16000);  // a failed append leaves the string as it was
  third.Truncate(0);
  EXPECT_EQ(StringSpaceUsed(), before + 32767 + 16000);
}

TEST(StringSpace, AnAssignedValueTakesItsSpaceBeforeTheOldOneIsGivenUp) {
  const std::size_t before = StringSpaceUsed();
  ByteString line(std::string(30000, 'o'));
  const ByteString filler(std::string(kStringSpaceCapacity - before - 30000 - 20000, 'f'));
  // 20,000 bytes are free: a new value of 20,000 fits beside the old one, one
  // byte more does not, and the old value stays.
  line.Assign(std::string(20000, 'n'));
  EXPECT_EQ(line.View(), std::string(20000, 'n'));
  // The line now holds 20,000 bytes, so 30,000 are free and this value just fits; afterwards
  // 20,000 are free again for the checks below.
  line.Assign(std::string(30000, 'o'));
  EXPECT_EQ(RaisedError([&] { line.Assign(std::string(20001, 'n')); }), kOutOfStringSpace);
  EXPECT_EQ(line.View(), std::string(30000, 'o'));
  EXPECT_EQ(RaisedError([&] { line.Assign(std::string(32768, 'n')); }), kIllegalFunctionCall);
  // What remains of a longer value is checked as that value, and keeps only its own space.
  EXPECT_EQ(RaisedError([&] { line.AssignRemainder("kept", 20001); }), kOutOfStringSpace);
  line.AssignRemainder("kept", 20000);
  EXPECT_EQ(line.View(), "kept");
  // The filler and whatever was held before make up the capacity less 50,000; the line adds only
  // its 4 kept bytes, not the 20,000 it was checked for.
  EXPECT_EQ(StringSpaceUsed(), kStringSpaceCapacity - 20000 - 30000 + 4);
  // A value taken from the string itself.
  line.Assign(line.View().substr(1, 2));
  // The source overlaps its destination by one byte, so this holds only if the storage is kept and
  // the copy allows overlap.
  EXPECT_EQ(line.View(), "ep");
}

}  // namespace
}  // namespace kal
