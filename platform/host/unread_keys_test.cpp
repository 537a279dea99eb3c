#include <gtest/gtest.h>

#include "platform/host/unread_keys_posix.h"

namespace kal::platform {
namespace {

// A terminal in its normal mode, as a pseudo-terminal starts: lines, CR to LF.
termios NormalModes() {
  termios modes{};
  modes.c_iflag = ICRNL | IXON;
  modes.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  modes.c_cc[VEOF] = 4;
  return modes;
}

// A terminal that a reader has set to take bytes as they come.
termios RawModes() {
  termios modes{};
  modes.c_cc[VEOF] = 4;
  return modes;
}

TEST(UnreadKeys, TheTypedBytesBehindWhatIsLeftUnread) {
  struct Case {
    const char* what;
    std::string_view typed;
    std::string_view unread;
    termios modes;
    std::string_view keys;
  };
  termios stripping = NormalModes();
  stripping.c_iflag |= ISTRIP;
  const Case cases[] = {
      {"Enter stays CR", "\r", "\n", NormalModes(), "\r"},
      {"Ctrl-J stays LF", "\n", "\n", NormalModes(), "\n"},
      {"what a reader took is not given back", "abc\rx\x1BOP", "x\x1BOP", NormalModes(), "x\x1BOP"},
      {"a key that came after the queue was set raw", "\r\r", "\n\r", NormalModes(), "\r\r"},
      {"the end mark of Ctrl-D", "x\x04", std::string_view("x\0", 2), NormalModes(), "x\x04"},
      {"a stripped eighth bit", "\xE4", "\x64", stripping, "\xE4"},
      {"raw modes change nothing", "a\rb", "\rb", RawModes(), "\rb"},
      {"nothing left", "abc", "", NormalModes(), ""},
      // What no typed bytes explain is taken as it stands, its line ends as Enter.
      {"an edited line", "ab\x7F", "a", NormalModes(), "a"},
      {"an edited line with its end", "ab\x7F\r", "a\n", NormalModes(), "a\r"},
      {"nothing typed is known", "", "ab\n", NormalModes(), "ab\r"},
      {"more than was typed", "a\r", "xa\n", NormalModes(), "xa\r"},
      {"without CR to LF a line end stays", "", "a\n", RawModes(), "a\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeysLeftUnread(c.typed, c.unread, c.modes), c.keys) << c.what;
  }
}

}  // namespace
}  // namespace kal::platform
