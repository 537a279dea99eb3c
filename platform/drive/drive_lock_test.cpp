/*
 * Checks, on temporary directories, that a root has one holder at a time and that a refusal names
 * the root and its cause.
 */
#include "platform/drive/drive_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace kal::platform {
namespace {

using testing::TempDirectory;

TEST(DriveLockTest, OneHolderPerRootUntilItLetsGo) {
  TempDirectory first, second;
  std::string problem;
  std::optional<DriveLock> held = DriveLock::Take(first.Root(), &problem);
  ASSERT_TRUE(held) << problem;

  // One process is enough here: a second Take asks the host for a new lock, which meets the held
  // one.
  EXPECT_FALSE(DriveLock::Take(first.Root(), &problem));
  EXPECT_EQ(problem, "drive C: " + first.Root() + " is in use by another running kalmiron");
  // The lock is on the directory, whatever name reaches it.
  EXPECT_FALSE(DriveLock::Take(first.Root() + "/.", &problem));

  // A successful Take leaves `problem` as it was, so the earlier refusal would linger in it.
  problem.clear();
  EXPECT_TRUE(DriveLock::Take(second.Root(), &problem)) << problem;

  held.reset();
  EXPECT_TRUE(DriveLock::Take(first.Root(), &problem)) << problem;
}

TEST(DriveLockTest, ARootThatCannotBeOpenedIsNamedWithTheReason) {
  TempDirectory scratch;
  testing::WriteHostFile(scratch.Path("file"), "x");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {scratch.Path("missing"), "No such file or directory"},
      {scratch.Path("file"), "Not a directory"},
  };
  // Both roots fail at the directory open, before a lock is tried.
  for (const auto& [root, reason] : cases) {
    std::string problem;
    EXPECT_FALSE(DriveLock::Take(root, &problem));
    EXPECT_EQ(problem, "cannot lock drive C: " + root + ": " + reason);
  }
}

}  // namespace
}  // namespace kal::platform
