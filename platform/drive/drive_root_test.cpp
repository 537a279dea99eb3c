/*
 * Runs ChooseDriveRoot against a table of environments and compares the path and the named flag,
 * so the order of the three variables is fixed row by row.
 */
#include "platform/drive/drive_root.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/test_support.h"

namespace kal::platform {
namespace {

using testing::EnvironmentEntry;

TEST(DriveRootTest, TheNamedDirectoryElseTheDefaultOfTheUser) {
  struct Case {
    std::optional<std::string> named, dataHome, home;
    std::string path;
    bool fromNamed;
  };
  // An empty KALMIRON_DRIVE_C counts like an unset one, while a relative one is passed on
  // unchanged. The trailing slashes of "/data/" and "/home/u/" must not be doubled in the joined
  // path.
  const std::vector<Case> cases = {
      {"/srv/drive", "/data", "/home/u", "/srv/drive", true},
      {"relative/drive", std::nullopt, "/home/u", "relative/drive", true},
      {"", std::nullopt, "/home/u", "/home/u/.local/share/kalmiron/drive_c", false},
      {std::nullopt, "/data", "/home/u", "/data/kalmiron/drive_c", false},
      {std::nullopt, "/data/", "/home/u", "/data/kalmiron/drive_c", false},
      // A relative XDG_DATA_HOME is ignored.
      {std::nullopt, "data", "/home/u/", "/home/u/.local/share/kalmiron/drive_c", false},
  };
  for (const Case& c : cases) {
    EnvironmentEntry named("KALMIRON_DRIVE_C", c.named);
    EnvironmentEntry dataHome("XDG_DATA_HOME", c.dataHome);
    EnvironmentEntry home("HOME", c.home);
    const DriveRootChoice choice = ChooseDriveRoot();
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.named, c.fromNamed) << c.path;
  }
}

}  // namespace
}  // namespace kal::platform
