#include "platform/console/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include "tests/test_support.h"

namespace kal::platform {
namespace {

// A pseudo-terminal in place of standard input for the time of a test: the
// keyboard works on the slave, the test types into the master, in UTF-8
// whatever the locale of the test's environment.
class KeyboardOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* locale = std::getenv("LC_ALL")) savedLocale_ = locale;
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    savedInput_ = dup(STDIN_FILENO);
    ASSERT_GE(savedInput_, 0);
    ASSERT_EQ(dup2(slave_, STDIN_FILENO), STDIN_FILENO);
  }
  void TearDown() override {
    CloseKeyboard();
    if (savedInput_ >= 0) {
      dup2(savedInput_, STDIN_FILENO);
      close(savedInput_);
    }
    close(master_);
    close(slave_);
    if (savedLocale_) {
      setenv("LC_ALL", savedLocale_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // How many typed bytes the terminal holds that nobody has read yet.
  int Unread() const {
    int count = -1;
    return ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
  }

  // Waits until the terminal holds exactly `count` unread bytes: typed bytes
  // reach it a moment after they are written, and leave it when read.
  bool AwaitUnread(int count) const {
    return testing::WaitUntil([&] { return Unread() == count; });
  }

  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

  int master_ = -1;
  int slave_ = -1;
  int savedInput_ = -1;
  std::optional<std::string> savedLocale_;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST_F(KeyboardOnPty, RawModeWhileOpenAndTheOldModesAfterwards) {
  const termios before = Modes();
  OpenKeyboard();
  OpenKeyboard();  // a second open keeps the first saved modes
  const termios raw = Modes();
  for (const tcflag_t flag : std::initializer_list<tcflag_t>{ICANON, ECHO, ISIG, IEXTEN})
    EXPECT_EQ(raw.c_lflag & flag, 0u) << flag;
  for (const tcflag_t flag : std::initializer_list<tcflag_t>{IXON, ICRNL})
    EXPECT_EQ(raw.c_iflag & flag, 0u) << flag;
  EXPECT_EQ(raw.c_oflag, before.c_oflag);  // output is the renderer's
  CloseKeyboard();
  EXPECT_TRUE(SameModes(Modes(), before));
  CloseKeyboard();
  EXPECT_TRUE(SameModes(Modes(), before));
}

TEST_F(KeyboardOnPty, ReadsTypedKeysAndWaitsOutALoneEscape) {
  OpenKeyboard();
  EXPECT_FALSE(ReadKey(0).has_value());
  EXPECT_FALSE(ReadKey(30).has_value());
  Type("\x03\r\x1B[24~\xC3\xA4\x1B");
  EXPECT_EQ(ReadKey(100), std::optional<std::string>("\x03"));  // Ctrl-C is a key, not a signal
  EXPECT_EQ(ReadKey(100), std::optional<std::string>("\r"));    // CR stays CR
  EXPECT_EQ(ReadKey(100), std::optional<std::string>(std::string{'\0', '\x86'}));
  EXPECT_EQ(ReadKey(100), std::optional<std::string>("\x84"));
  EXPECT_EQ(ReadKey(0), std::optional<std::string>("\x1B"));  // nothing followed within the timeout
}

TEST_F(KeyboardOnPty, TheRestOfASequenceMayComeAMomentLater) {
  OpenKeyboard();
  Type("\x1B");
  ASSERT_TRUE(AwaitUnread(1));
  // The rest is typed once the read has taken the Escape and waits on.
  std::thread rest([this] {
    ASSERT_TRUE(AwaitUnread(0));
    Type("[A");
  });
  const std::optional<std::string> key = ReadKey(500);
  rest.join();
  EXPECT_EQ(key, std::optional<std::string>(std::string{'\0', 72}));
}

TEST_F(KeyboardOnPty, DiscardDropsTypedAndHeldKeys) {
  OpenKeyboard();
  Type("ab");
  EXPECT_EQ(ReadKey(100), std::optional<std::string>("a"));  // "b" is now held
  Type("cd");
  ASSERT_TRUE(AwaitUnread(2));
  DiscardKeys();
  EXPECT_FALSE(ReadKey(30).has_value());
  Type("e");
  EXPECT_EQ(ReadKey(100), std::optional<std::string>("e"));
}

TEST_F(KeyboardOnPty, KeyboardBytesComeRawHeldOnesFirst) {
  OpenKeyboard();
  Type("x\x1B[A");
  EXPECT_EQ(ReadKey(100), std::optional<std::string>("x"));
  EXPECT_EQ(ReadKeyboardBytes(100), "\x1B[A");
  EXPECT_EQ(ReadKeyboardBytes(0), "");
  Type("\x03q");
  EXPECT_EQ(ReadKeyboardBytes(100), "\x03q");
}

// ReadInputByte reads standard input that is not a terminal; each case runs
// in a child process whose standard input is a pipe. The child tells how far
// it has come (`tell`, one byte on a pipe of notes), and the feeding side waits
// for that (`heard`), so each byte comes at the moment the case needs it.
struct InputFeed {
  int input;  // the writing end of the child's standard input
  pid_t child;
  std::function<bool()> heard;  // false when no note came within 10 s
};

int RunWithPipedInput(const std::function<void(const InputFeed&)>& feed,
                      const std::function<int(const std::function<void()>& tell)>& check) {
  int ends[2], notes[2];
  if (pipe(ends) != 0 || pipe(notes) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    close(ends[1]);
    close(notes[0]);
    _exit(check([&] { (void)!write(notes[1], "!", 1); }));
  }
  close(ends[0]);
  close(notes[1]);
  feed({ends[1], child, [&] {
          pollfd note{notes[0], POLLIN, 0};
          char byte;
          return poll(&note, 1, 10000) == 1 && read(notes[0], &byte, 1) == 1;
        }});
  close(ends[1]);
  close(notes[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True once the child sleeps in a wait, which after its note can only be the
// read's wait for input.
bool AwaitAsleep(pid_t child) {
  return testing::WaitUntil([&] { return testing::ProcessState(child) == 'S'; });
}

TEST(InputByte, ReadsEveryByteThenReportsTheEnd) {
  const int result = RunWithPipedInput(
      [](const InputFeed& feed) { ASSERT_EQ(write(feed.input, "a\xFF\r\0", 4), 4); },
      [](const std::function<void()>&) {
        const int expected[] = {'a', 0xFF, '\r', 0, -1, -1};
        for (const int e : expected) {
          if (ReadInputByte() != e) return 1;
        }
        return 0;
      });
  EXPECT_EQ(result, 0);
}

TEST(InputByte, ASignalEndsTheWaitAndReadingGoesOnAfterIt) {
  const int result = RunWithPipedInput(
      [](const InputFeed& feed) {
        ASSERT_TRUE(feed.heard());
        ASSERT_TRUE(AwaitAsleep(feed.child));
        ASSERT_EQ(kill(feed.child, SIGALRM), 0);
        ASSERT_TRUE(feed.heard());  // the wait has ended
        ASSERT_EQ(write(feed.input, "z", 1), 1);
      },
      [](const std::function<void()>& tell) {
        struct sigaction wake {};
        wake.sa_handler = [](int) {};
        sigaction(SIGALRM, &wake, nullptr);  // no SA_RESTART: the read is interrupted
        tell();
        if (ReadInputByte() != -2) return 1;
        tell();
        if (ReadInputByte() != 'z') return 2;
        return ReadInputByte() == -1 ? 0 : 3;
      });
  EXPECT_EQ(result, 0);
}

TEST(InputByte, ANonBlockingInputIsWaitedFor) {
  const int result = RunWithPipedInput(
      [](const InputFeed& feed) {
        ASSERT_TRUE(feed.heard());
        ASSERT_TRUE(AwaitAsleep(feed.child));  // waiting, not spinning on EAGAIN
        ASSERT_EQ(write(feed.input, "nb", 2), 2);
      },
      [](const std::function<void()>& tell) {
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        tell();
        if (ReadInputByte() != 'n' || ReadInputByte() != 'b') return 1;
        return ReadInputByte() == -1 ? 0 : 2;
      });
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace kal::platform
