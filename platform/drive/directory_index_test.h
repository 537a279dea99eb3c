#pragma once
// What the index tests of both hosts do to C:\TMP and check after each
// change: the program's own changes, made through the drive, and that the
// drive then sees the directory as a fresh read of it does.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/drive/directory_index.h"
#include "platform/drive/drive.h"

namespace kal::platform {

/// A change of C:\TMP: made by the program's own drive layer, or by another
/// process, which the index learns of only from the host.
struct Step {
  enum Kind { kOwnCreate, kOwnDirectory, kOwnDelete, kOwnReplace, kOther } kind;
  std::string argument;  ///< the DOS name, or the other process's commands
};

/// A case: a sequence of changes, looked at after every step.
struct Sequence {
  std::string title;
  std::vector<Step> steps;
};

/// Makes the step `step` of the program's own in C:\TMP, whose host
/// directory is `tmp`; another process's step is the caller's.
inline void TakeOwnStep(const Step& step, const std::string& tmp) {
  const HostLocation where = ResolveDosPath({"TMP", step.argument});
  switch (step.kind) {
    case Step::kOwnCreate:
      ASSERT_TRUE(where.creatable);
      ASSERT_EQ(HostFile().OpenNew(where.hostPath).condition, HostCondition::kOk);
      break;
    case Step::kOwnDirectory:
      ASSERT_EQ(MakeDosDirectory(where), HostCondition::kOk);
      break;
    case Step::kOwnDelete:
      ASSERT_TRUE(where.exists());
      ASSERT_EQ(DeleteHostFile(tmp, where.entry->hostName), HostCondition::kOk);
      break;
    case Step::kOwnReplace: {
      ASSERT_TRUE(where.exists());
      HostFile file;
      ASSERT_EQ(file.OpenForWriting(where.hostPath).condition, HostCondition::kOk);
      ASSERT_EQ(file.Write("new", 3).condition, HostCondition::kOk);
      ASSERT_EQ(file.Close(), HostCondition::kOk);
      break;
    }
    case Step::kOther:
      FAIL() << "another process's step";
  }
}

/// The listing of C:\TMP (host directory `tmp`) holds the names of a fresh
/// read, every visible one leads to its entry, and every name in *seen (each
/// that a fresh read gave before) that is gone now leads nowhere.
inline void ExpectWhatAFreshReadGives(const std::string& tmp, std::set<std::string>* seen) {
  HostCondition failure = HostCondition::kOk;
  const std::optional<DosNameTable> fresh = ReadDosNames(tmp, &failure);
  const std::optional<std::vector<DosEntry>> listed = ListDosEntries(tmp, &failure);
  ASSERT_TRUE(fresh && listed);
  std::map<std::string, std::string> freshNames, listedNames;
  for (const auto& [dosName, entry] : *fresh) freshNames[dosName] = entry.hostName;
  for (const DosEntry& entry : *listed) listedNames[entry.dosName] = entry.hostName;
  EXPECT_EQ(listedNames, freshNames);
  for (const auto& [dosName, entry] : *fresh) {
    const HostLocation where = ResolveDosPath({"TMP", dosName});
    EXPECT_EQ(where.exists(), !entry.hidden) << dosName;
    if (where.exists()) {
      EXPECT_EQ(where.hostPath, JoinHostPath(tmp, entry.hostName)) << dosName;
    }
    seen->insert(dosName);
  }
  for (const std::string& dosName : *seen) {
    if (!fresh->contains(dosName)) {
      EXPECT_FALSE(ResolveDosPath({"TMP", dosName}).exists()) << dosName << " is gone";
    }
  }
}

}  // namespace kal::platform
