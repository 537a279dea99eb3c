#include "platform/drive/file_system.h"

#include <utility>

#include "platform/drive/directory_index.h"

namespace kal::platform {
namespace {

/// A file of the host, open under a channel.
class HostOpenFile final : public OpenFile {
 public:
  explicit HostOpenFile(HostFile file) : file_(std::move(file)) {}

  HostCondition Read(char* buffer, std::size_t size, std::size_t* count) override {
    return file_.Read(buffer, size, count);
  }
  HostFailure Write(const char* buffer, std::size_t size) override {
    return file_.Write(buffer, size);
  }
  HostCondition Truncate() override { return file_.Truncate(); }
  HostCondition SeekToEnd() override { return file_.SeekToEnd(); }
  HostCondition Close() override { return file_.Close(); }
  const FileIdentity& Identity() const override { return file_.Identity(); }

 private:
  HostFile file_;
};

/// The host's file system through the drive layer.
class DriveFileSystem final : public FileSystem {
 public:
  HostLocation Resolve(const DosPath& path, EntryFacts facts) override {
    return ResolveDosPath(path.components, facts);
  }
  std::optional<std::vector<DosEntry>> List(const std::string& hostDirectory,
                                            HostCondition* failure) override {
    return ListDosEntries(hostDirectory, failure);
  }
  bool Visit(const std::string& hostDirectory, const EntrySelector& select,
             const EntryVisitor& visit, HostCondition* failure) override {
    return VisitDosEntries(hostDirectory, select, visit, failure);
  }
  std::unique_ptr<OpenFile> Open(const std::string& hostPath, Access access,
                                 HostFailure* failure) override {
    HostFile file;
    *failure = access == Access::kRead    ? file.OpenForReading(hostPath)
               : access == Access::kWrite ? file.OpenForWriting(hostPath)
                                          : file.OpenNew(hostPath);
    // The channels open an input right after their own lookup of it, and
    // nothing comes between. Only a regular file is had at once: the open of
    // a named pipe waits for its writer on Linux, and a pipe or a device is
    // another process's, so what happened meanwhile counts.
    if (access == Access::kRead) {
      if (failure->condition == HostCondition::kOk && file.IsRegular()) {
        NoteOpenedForReading(hostPath);
      } else {
        NoteOtherDriveStep();
      }
    }
    if (failure->condition != HostCondition::kOk) return nullptr;
    return std::make_unique<HostOpenFile>(std::move(file));
  }
  HostCondition Delete(const std::string& hostDirectory, const std::string& hostName) override {
    return DeleteHostFile(hostDirectory, hostName);
  }
  HostCondition MakeDirectory(const HostLocation& where) override {
    return MakeDosDirectory(where);
  }
  uint64_t FreeBytes(const std::string& hostDirectory) override {
    return platform::FreeBytes(hostDirectory);
  }
};

/// A standard stream under a channel: it belongs to whoever started the
/// program, so it is neither cut nor positioned.
class StandardStreamFile final : public OpenFile {
 public:
  explicit StandardStreamFile(HostFile file) : file_(std::move(file)) {}

  HostCondition Read(char* buffer, std::size_t size, std::size_t* count) override {
    return file_.Read(buffer, size, count);
  }
  HostFailure Write(const char* buffer, std::size_t size) override {
    return file_.Write(buffer, size);
  }
  HostCondition Truncate() override { return HostCondition::kOk; }
  HostCondition SeekToEnd() override { return HostCondition::kOk; }
  HostCondition Close() override { return file_.Close(); }
  const FileIdentity& Identity() const override { return file_.Identity(); }

 private:
  HostFile file_;
};

}  // namespace

bool FileSystem::Visit(const std::string& hostDirectory, const EntrySelector& select,
                       const EntryVisitor& visit, HostCondition* failure) {
  // The list is complete before the first visit, so a visitor that deletes its entry does not
  // disturb the walk.
  const std::optional<std::vector<DosEntry>> entries = List(hostDirectory, failure);
  if (!entries) return false;
  for (const DosEntry& entry : *entries) {
    // An entry that select refuses is passed over, while a visit that returns false ends the walk.
    // With A, B and C, where select refuses A and visit returns false for B, C is not looked at
    // and the result is still true.
    if (select(entry.dosName, entry.hidden) && !visit(entry)) break;
  }
  return true;
}

std::unique_ptr<OpenFile> OpenHostFileForReading(const std::string& hostPath,
                                                 HostFailure* failure) {
  HostFile file;
  *failure = file.OpenForReading(hostPath);
  NoteOtherDriveStep();
  if (failure->condition != HostCondition::kOk) return nullptr;
  return std::make_unique<HostOpenFile>(std::move(file));
}

std::unique_ptr<OpenFile> OpenStandardStream(StandardStream stream, HostCondition* failure) {
  HostFile file;
  *failure = file.OpenStream(stream);
  if (*failure != HostCondition::kOk) return nullptr;
  return std::make_unique<StandardStreamFile>(std::move(file));
}

FileSystem& HostFileSystem() {
  // Made on the first call and shared by all callers; it has no fields, so they share no state
  // through it.
  static DriveFileSystem files;
  return files;
}

}  // namespace kal::platform
