// The real terminal of the screen tests leaves nothing behind: its tmux server
// ends with it, and its socket goes with its own temporary directory.

#include "tests/tmux_pane.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kal::testing {
namespace {

TEST(TmuxPaneTest, LeavesNoServerAndNoSocketBehind) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not available";
  std::filesystem::path socket;
  pid_t server = 0;
  {
    TmuxPane pane("exec sleep 600", EnvironmentForTmux());
    ASSERT_TRUE(pane.Started());
    socket = pane.Socket();
    EXPECT_TRUE(std::filesystem::is_socket(socket)) << socket;
    server = static_cast<pid_t>(std::atoi(pane.Format("#{pid}").c_str()));
    ASSERT_GT(server, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(socket.parent_path())) << socket;
  EXPECT_TRUE(WaitUntil([&] { return kill(server, 0) != 0 && errno == ESRCH; }, 10000))
      << "tmux server " << server << " still runs";
}

}  // namespace
}  // namespace kal::testing
