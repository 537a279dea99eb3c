#pragma once
// A test that mounts a file system runs, whole, in a mount namespace of its
// own: it starts its own binary again for itself alone under `unshare -m
// --propagation private`, and that run's outcome becomes its own. No other
// process sees what the run mounts, and the mounts end with the run's
// processes however it ends, so a test that stops half-way leaves no mount
// on the machine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace kal::testing {

/// Where a test that mounts runs (OwnMountNamespace).
enum class MountNamespace {
  kOwn,          ///< in a namespace of its own: it may mount
  kDone,         ///< it ran in one of its own, whose outcome is now this run's: it returns
  kUnavailable,  ///< no namespace can be made here: it mounts nothing
};

namespace own_mount_namespace {

inline constexpr char kUnshare[] = "/usr/bin/unshare";
/// Names the starting run's namespace to the run it starts.
inline constexpr char kStarters[] = "KALMIRON_STARTERS_MOUNT_NAMESPACE";

inline std::string OfThisProcess() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/ns/mnt", error).string();
}

/// A mount of this namespace that propagates its mounts to a peer group, or "".
inline std::string SharedMount() {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL-FIELD...] - ...
    std::istringstream fields(line.substr(0, line.find(" - ")));
    std::string field;
    for (int i = 0; fields >> field; ++i) {
      if (i >= 6 && field.rfind("shared:", 0) == 0) return line;
    }
  }
  return "";
}

/// What a skipped run gave as its reason: the lines between GoogleTest's
/// "Skipped" and its "[  SKIPPED ]".
inline std::string SkipReason(const std::string& output) {
  const std::string mark = ": Skipped\n";
  const std::size_t from = output.find(mark);
  if (from == std::string::npos) return "";
  const std::size_t start = from + mark.size();
  std::string reason = output.substr(start, output.find("[  SKIPPED ]", start) - start);
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  return reason;
}

}  // namespace own_mount_namespace

/// Call first in a test that mounts. In the run of the test in a namespace
/// of its own, checks that the namespace is another than its starter's and
/// that none of its mounts propagates, and gives kOwn. In any other run,
/// starts that run and takes over its outcome (passed, failed or skipped
/// with its reason), relaying its output, and gives kDone; or, where there
/// is no unshare or it may not make a namespace, gives kUnavailable and says
/// why in `why`.
inline MountNamespace OwnMountNamespace(std::string* why) {
  namespace detail = own_mount_namespace;
  if (const char* starters = std::getenv(detail::kStarters)) {
    if (detail::OfThisProcess() == starters) {
      ADD_FAILURE() << "the run that may mount is in its starter's mount namespace " << starters;
      return MountNamespace::kDone;
    }
    if (const std::string shared = detail::SharedMount(); !shared.empty()) {
      ADD_FAILURE() << "a mount of the test's own namespace propagates to others: " << shared;
      return MountNamespace::kDone;
    }
    return MountNamespace::kOwn;
  }
  if (access(detail::kUnshare, X_OK) != 0) {
    *why = std::string("there is no ") + detail::kUnshare + " (util-linux) to make one";
    return MountNamespace::kUnavailable;
  }
  const RunResult probe =
      RunBinary(detail::kUnshare, {"-m", "--propagation", "private", "/bin/true"}, {});
  if (probe.status != 0) {
    *why = std::string("unshare -m may not make one here (that needs the right to): ") + probe.err;
    while (!why->empty() && why->back() == '\n') why->pop_back();
    return MountNamespace::kUnavailable;
  }

  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  StartedBinary run(detail::kUnshare,
                    {"-m", "--propagation", "private", "--", self,
                     std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name(),
                     "--gtest_color=no"},
                    {{detail::kStarters, detail::OfThisProcess()}}, "");
  const RunResult result = run.Wait(240);
  std::cout << "In a mount namespace of its own:\n" << result.out << result.err << std::flush;
  if (result.status != 0) {
    ADD_FAILURE() << "the test failed in its own mount namespace (exit status " << result.status
                  << "); its output is above";
  } else if (result.out.find("[  SKIPPED ]") != std::string::npos) {
    [&] { GTEST_SKIP() << detail::SkipReason(result.out); }();
  } else if (result.out.find("[  PASSED  ] 1 test.") == std::string::npos) {
    ADD_FAILURE() << "the test did not run in its own mount namespace; the output is above";
  }
  return MountNamespace::kDone;
}

}  // namespace kal::testing
