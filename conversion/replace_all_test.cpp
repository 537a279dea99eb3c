/*
 * Checks ReplaceAll in four ways: fixed examples, random comparison with a slow model, the length
 * limit, and the string space in use. ReplaceAll compacts in place when the replacement is no
 * longer than the pattern and builds a second string otherwise, so the inputs are chosen to reach
 * both paths. The error tests also require that a refused call leaves the text as it was.
 */
#include "conversion/replace_all.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/runtime_error.h"
#include "tests/raised_error.h"
#include "tests/test_support.h"

using namespace std::string_literals;

namespace kal {
namespace {

using testing::RaisedError;

ByteString B(std::string_view bytes) { return ByteString(bytes); }

// The routine written out step by step with the string operations, as an
// independent model: rebuild the whole text at each occurrence and resume
// behind the inserted replacement.
ByteString ModelReplaceAll(ByteString text, const ByteString& pattern,
                           const ByteString& replacement) {
  // Positions count from 1. For "xAAAx" with "AA" removed, Find gives 2, the text becomes "xAx"
  // and the search resumes at 2, where nothing is left to find.
  const int lr = Length(replacement);
  int start = 1;
  for (;;) {
    const int p = Find(start, text, pattern);
    if (p == 0) break;
    // 32767 is the greatest string length, so it always means the whole rest behind the
    // occurrence.
    text = Concat(Concat(LeftPart(text, p - 1), replacement),
                  Substring(text, p + Length(pattern), 32767));
    start = p + lr;
    // Stops when the replacement ended the text: "A\n" without its "\n" is "A", and start 2 lies
    // behind its only byte.
    if (Length(text) < start) break;
  }
  return text;
}

TEST(ReplaceAll, Cases) {
  struct Case {
    std::string text, pattern, replacement, result;
  };
  // "aabb" becomes "ab" because the pair that arises from the removal is not searched again, and
  // "aa" with "a" doubled ends at four bytes because inserted bytes are not either. The "aXbXc"
  // and "aa" rows are the ones that take the growing path.
  const std::vector<Case> cases{
      {"A\0B\0\0C"s, "\0"s, "", "ABC"},
      {"\n\nA", "\n", "", "A"},
      {"A\n", "\n", "", "A"},
      {"\0"s, "\0"s, "", ""},
      {"", "\0"s, "", ""},
      {"no match here", "\n", "", "no match here"},
      {"aXbXc", "X", "YY", "aYYbYYc"},
      {"aa", "a", "aa", "aaaa"},
      {"xAAAx", "AA", "", "xAx"},
      {"aabb", "ab", "", "ab"},
      {"abab", "ab", "b", "bb"},
      {"XabX", "X", "", "ab"},
      {"abc", "abc", "", ""},
      {"abcabc", "bc", "Z", "aZaZ"},
      {"ab", "abc", "", "ab"},
      {"text", "", "xyz", "text"},  // an empty pattern changes nothing
  };
  for (const Case& c : cases) {
    ByteString text = B(c.text);
    ReplaceAll(text, B(c.pattern), B(c.replacement));
    EXPECT_EQ(text.View(), c.result) << "text " << c.text << " pattern " << c.pattern;
  }
}

TEST(ReplaceAll, AgreesWithStepByStepModel) {
  std::mt19937 random(20240611);
  // Four byte values make matches frequent in short texts; the s suffix keeps the zero byte from
  // ending the literal.
  const std::string alphabet = "ab\0\n"s;
  auto randomBytes = [&](std::size_t minLength, std::size_t maxLength) {
    std::string bytes(std::uniform_int_distribution<std::size_t>(minLength, maxLength)(random),
                      ' ');
    for (char& byte : bytes)
      byte = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return bytes;
  };
  for (int round = 0; round < 20000; ++round) {
    const ByteString original = B(randomBytes(0, 14));
    // At least one byte, since the model has no rule for an empty pattern; the table above covers
    // that case. With replacements of 0 to 4 bytes, both shrinking and growing occur.
    const ByteString pattern = B(randomBytes(1, 3));
    const ByteString replacement = B(randomBytes(0, 4));
    ByteString text = original;
    ReplaceAll(text, pattern, replacement);
    ASSERT_EQ(text.View(), ModelReplaceAll(original, pattern, replacement).View())
        << "text " << original.View() << " pattern " << pattern.View() << " replacement "
        << replacement.View();
  }
}

TEST(ReplaceAll, ResultPastLimitRaisesErrorFiveAndKeepsText) {
  struct Case {
    std::string text;
    bool fits;
  };
  // Each X adds one byte: 16,383 of them and a Z are 16,384 bytes and grow to 32,767. The limit is
  // checked before any space is reserved, so the code is error 5 and not error 14.
  const std::vector<Case> cases{
      {std::string(16384, 'X'), false},        // 32,768 bytes
      {std::string(16383, 'X') + "Z", true},   // exactly 32,767
      {std::string(32766, 'Z') + "X", false},  // one byte too many
  };
  for (const Case& c : cases) {
    ByteString text = B(c.text);
    const int code = RaisedError([&] { ReplaceAll(text, B("X"), B("YY")); });
    if (c.fits) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(Length(text), kMaxStringLength);
    } else {
      EXPECT_EQ(code, kIllegalFunctionCall);
      EXPECT_EQ(text.View(), c.text);
    }
  }
}

TEST(ReplaceAll, StringSpace) {
  const std::size_t before = StringSpaceUsed();
  {
    // A growing result that the space cannot hold beside the old text: error 14,
    // the text unchanged and no space lost.
    const ByteString filler = B(std::string(30000, 'f'));
    ByteString text = B(std::string(10000, 'X') + std::string(10000, 'a'));  // would become 30,000
    const int code = RaisedError([&] { ReplaceAll(text, B("X"), B("XX")); });
    EXPECT_EQ(code, kOutOfStringSpace);
    EXPECT_EQ(Length(text), 20000);
    // The 50,000 bytes are the filler's 30,000 and the text's 20,000; anything more would be left
    // over from the failed attempt.
    EXPECT_EQ(StringSpaceUsed(), before + 50000);
  }
  {
    // Removing bytes needs no space of its own, even with the space nearly full,
    // and gives back what was removed.
    const ByteString filler = B(std::string(32767, 'f'));
    // Filler and text take 65,534 bytes together, so a second copy of the text could not be built
    // beside them.
    ByteString text = B(std::string(16000, 'a') + "\n" + std::string(16765, 'b') + "\n");
    ASSERT_EQ(Length(text), 32767);
    ReplaceAll(text, B("\n"), ByteString());
    EXPECT_EQ(text.View(), std::string(16000, 'a') + std::string(16765, 'b'));
    // 32,765 is the text less its two line feeds, so Truncate has to return the freed bytes at
    // once.
    EXPECT_EQ(StringSpaceUsed(), before + 32767 + 32765);
  }
  // Both blocks have released their strings by now, so a difference would be a leak.
  EXPECT_EQ(StringSpaceUsed(), before);
}

}  // namespace
}  // namespace kal
