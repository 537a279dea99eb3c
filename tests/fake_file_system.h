#pragma once
// A file system in memory, given to the channels (UseChannelFiles) or the
// interpreter in place of the host's, that fails on demand: the n-th call of any kind can fail with
// any host condition, and the n-th write can take fewer bytes than offered.
// It records the entries deleted. As the host does, an open for writing puts
// a new file in place of a name that the file shares with another.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive/drive.h"
#include "platform/drive/file_system.h"

namespace kal::testing {

/// The kinds of calls the fake counts, each on its own.
enum class FileCall {
  kResolve,
  kList,
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kTruncate,
  kSeekToEnd,
  kClose,
  kDelete,
  kReplace,  ///< a new file put in place of a name shared with another
  kMakeDirectory,
  kKinds  ///< the number of kinds
};

class FakeFileSystem final : public platform::FileSystem {
 public:
  FakeFileSystem() : state_(std::make_shared<State>()) { state_->nodes["/"] = NewNode(true); }
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;
  ~FakeFileSystem() override = default;

  // Entries by their path below the root, "TMP/X.TXT"; each name is its own
  // DOS name, and the directory above must exist.

  void AddDirectory(const std::string& path) { state_->nodes[HostPath(path)] = NewNode(true); }
  void AddFile(const std::string& path, std::string bytes, bool readOnly = false) {
    std::shared_ptr<Node> node = NewNode(false);
    node->bytes = std::move(bytes);
    node->readOnly = readOnly;
    state_->nodes[HostPath(path)] = std::move(node);
  }
  /// A second name for the file at `existing`, as a hard link gives it.
  void AddLink(const std::string& path, const std::string& existing) {
    state_->nodes[HostPath(path)] = state_->nodes.at(HostPath(existing));
  }
  /// The bytes of the file at `path`, or nothing when there is none.
  std::optional<std::string> Bytes(const std::string& path) const {
    const auto found = state_->nodes.find(HostPath(path));
    if (found == state_->nodes.end() || found->second->directory) return std::nullopt;
    return found->second->bytes;
  }
  /// Makes FreeBytes tell `bytes` (0 at first).
  void SetFreeBytes(uint64_t bytes) { state_->freeBytes = bytes; }
  /// The paths deleted so far, in their order.
  const std::vector<std::string>& Removed() const { return state_->removed; }

  /// Makes the `n`-th call of `kind` from now on (1: the next) fail with `condition`.
  void Fail(FileCall kind, int n, platform::HostCondition condition, int code = 0) {
    state_->faults.push_back({kind, Calls(kind) + n, condition, std::nullopt, code});
  }
  /// Makes the `n`-th write from now on take only `taken` bytes.
  void ShortWrite(int n, std::size_t taken) {
    state_->faults.push_back(
        {FileCall::kWrite, Calls(FileCall::kWrite) + n, platform::HostCondition::kDiskFull, taken});
  }
  /// Runs `hook` once, as the next open begins: what a name leads to may
  /// change between its lookup and its open.
  void BeforeNextOpen(std::function<void()> hook) { state_->beforeOpen = std::move(hook); }
  /// Moves the entry at `from` to `to`, in place of what is there, as a rename does.
  void Rename(const std::string& from, const std::string& to) {
    state_->nodes[HostPath(to)] = state_->nodes.at(HostPath(from));
    state_->nodes.erase(HostPath(from));
  }
  /// The calls of `kind` so far.
  int Calls(FileCall kind) const { return state_->calls[static_cast<std::size_t>(kind)]; }

  platform::HostLocation Resolve(const platform::DosPath& path,
                                 platform::EntryFacts /*facts*/) override {
    const std::vector<std::string>& components = path.components;
    platform::HostLocation location;
    location.hostPath = "/";
    if (const std::optional<Fault> fault = state_->Count(FileCall::kResolve)) {
      location.condition = fault->condition;
      return location;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
      location.hostPath = Join(location.hostPath, components[i]);
      const auto found = state_->nodes.find(location.hostPath);
      if (i + 1 < components.size()) {
        if (found == state_->nodes.end() || !found->second->directory) {
          location.condition = platform::HostCondition::kMissingPath;
          if (found == state_->nodes.end()) location.missingDirectory = location.hostPath;
          return location;
        }
      } else if (found == state_->nodes.end()) {
        location.creatable = platform::IsDosName(components[i]);
      } else {
        location.entry = EntryOf(components[i], *found->second);
      }
    }
    if (components.empty()) {
      location.entry = platform::DosEntry{};
      location.entry->directory = true;
    }
    return location;
  }

  std::optional<std::vector<platform::DosEntry>> List(const std::string& hostDirectory,
                                                      platform::HostCondition* failure) override {
    if (const std::optional<Fault> fault = state_->Count(FileCall::kList)) {
      *failure = fault->condition;
      return std::nullopt;
    }
    const auto directory = state_->nodes.find(hostDirectory);
    if (directory == state_->nodes.end() || !directory->second->directory) {
      *failure = platform::HostCondition::kMissingPath;
      return std::nullopt;
    }
    std::vector<platform::DosEntry> entries;
    const std::string prefix = Join(hostDirectory, "");
    for (const auto& [path, node] : state_->nodes) {
      if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
          path.find('/', prefix.size()) == std::string::npos) {
        entries.push_back(EntryOf(path.substr(prefix.size()), *node));
      }
    }
    return entries;  // sorted by name, as the map is
  }

  std::unique_ptr<platform::OpenFile> Open(const std::string& hostPath, platform::Access access,
                                           platform::HostFailure* failure) override {
    if (state_->beforeOpen) std::exchange(state_->beforeOpen, nullptr)();
    // A new file is created, then opened as an old one: either step can fail.
    if (access == platform::Access::kCreate) {
      *failure = {Create(hostPath)};
      if (failure->condition != platform::HostCondition::kOk) return nullptr;
      access = platform::Access::kWrite;
    }
    if (const std::optional<Fault> fault = state_->Count(FileCall::kOpen)) {
      *failure = {fault->condition, fault->code};
      return nullptr;
    }
    // The host's own codes for the failures the fake finds itself.
    const auto found = state_->nodes.find(hostPath);
    *failure = found == state_->nodes.end()
                   ? platform::HostFailure{platform::HostCondition::kMissingFile, ENOENT}
               : found->second->directory
                   ? platform::HostFailure{platform::HostCondition::kAccessRefused, EISDIR}
               : access == platform::Access::kWrite && found->second->readOnly
                   ? platform::HostFailure{platform::HostCondition::kAccessRefused, EACCES}
                   : platform::HostFailure{};
    if (failure->condition != platform::HostCondition::kOk) return nullptr;
    // The map holds one reference per name; an open file holds more.
    if (access == platform::Access::kWrite && Names(*found->second) > 1) {
      if (const std::optional<Fault> fault = state_->Count(FileCall::kReplace)) {
        *failure = {fault->condition, fault->code};
        return nullptr;
      }
      found->second = NewNode(false);
    }
    return std::make_unique<File>(state_, found->second);
  }

  platform::HostCondition Delete(const std::string& hostDirectory,
                                 const std::string& hostName) override {
    if (const std::optional<Fault> fault = state_->Count(FileCall::kDelete))
      return fault->condition;
    const std::string path = Join(hostDirectory, hostName);
    if (state_->nodes.erase(path) == 0) return platform::HostCondition::kMissingFile;
    state_->removed.push_back(path.substr(1));
    return platform::HostCondition::kOk;
  }

  platform::HostCondition MakeDirectory(const platform::HostLocation& location) override {
    if (const std::optional<Fault> fault = state_->Count(FileCall::kMakeDirectory))
      return fault->condition;
    if (location.condition != platform::HostCondition::kOk) return location.condition;
    if (location.exists() || !location.creatable) return platform::HostCondition::kAccessRefused;
    state_->nodes[location.hostPath] = NewNode(true);
    return platform::HostCondition::kOk;
  }

  uint64_t FreeBytes(const std::string& /*hostDirectory*/) override { return state_->freeBytes; }

 private:
  /// The first step of an open with kCreate: the new entry, empty.
  platform::HostCondition Create(const std::string& hostPath) {
    if (const std::optional<Fault> fault = state_->Count(FileCall::kCreate))
      return fault->condition;
    if (state_->nodes.count(hostPath) != 0) return platform::HostCondition::kAccessRefused;
    const auto parent =
        state_->nodes.find(hostPath.substr(0, std::max<std::size_t>(hostPath.rfind('/'), 1)));
    if (parent == state_->nodes.end() || !parent->second->directory)
      return platform::HostCondition::kMissingPath;
    state_->nodes[hostPath] = NewNode(false);
    return platform::HostCondition::kOk;
  }

  struct Node {
    bool directory = false;
    bool readOnly = false;
    std::string bytes;
    platform::FileIdentity identity;
  };

  /// A call made to fail: the call number of its kind, counted from the start.
  struct Fault {
    FileCall kind;
    int call;
    platform::HostCondition condition;
    std::optional<std::size_t> taken;  ///< a short write: the bytes it takes
    int code = 0;                      ///< the host code an open's or a write's failure carries
  };

  /// What the fake and its open files share, so an open file outlives neither.
  struct State {
    std::map<std::string, std::shared_ptr<Node>> nodes;  ///< by host path, "/TMP/X.TXT"
    std::vector<Fault> faults;
    std::array<int, static_cast<std::size_t>(FileCall::kKinds)> calls{};
    std::vector<std::string> removed;
    uint64_t lastInode = 0;
    uint64_t freeBytes = 0;
    std::function<void()> beforeOpen;  ///< run as the next open begins

    /// Counts a call of `kind`; the fault it meets, if any.
    std::optional<Fault> Count(FileCall kind) {
      const int call = ++calls[static_cast<std::size_t>(kind)];
      for (const Fault& fault : faults) {
        if (fault.kind == kind && fault.call == call) return fault;
      }
      return std::nullopt;
    }
  };

  /// A file of the fake, open.
  class File final : public platform::OpenFile {
   public:
    File(std::shared_ptr<State> state, std::shared_ptr<Node> node)
        : state_(std::move(state)), node_(std::move(node)) {}

    platform::HostCondition Read(char* buffer, std::size_t size, std::size_t* count) override {
      if (const std::optional<Fault> fault = state_->Count(FileCall::kRead))
        return fault->condition;
      *count = position_ < node_->bytes.size() ? node_->bytes.copy(buffer, size, position_) : 0;
      position_ += *count;
      return platform::HostCondition::kOk;
    }
    platform::HostFailure Write(const char* buffer, std::size_t size) override {
      const std::optional<Fault> fault = state_->Count(FileCall::kWrite);
      if (fault && !fault->taken) return {fault->condition, fault->code};
      const std::size_t taken = fault ? std::min(*fault->taken, size) : size;
      if (node_->bytes.size() < position_ + taken) node_->bytes.resize(position_ + taken);
      node_->bytes.replace(position_, taken, buffer, taken);
      position_ += taken;
      return {fault ? fault->condition : platform::HostCondition::kOk};
    }
    platform::HostCondition Truncate() override {
      if (const std::optional<Fault> fault = state_->Count(FileCall::kTruncate))
        return fault->condition;
      node_->bytes.clear();
      return platform::HostCondition::kOk;
    }
    platform::HostCondition SeekToEnd() override {
      if (const std::optional<Fault> fault = state_->Count(FileCall::kSeekToEnd))
        return fault->condition;
      position_ = node_->bytes.size();
      return platform::HostCondition::kOk;
    }
    platform::HostCondition Close() override {
      if (const std::optional<Fault> fault = state_->Count(FileCall::kClose))
        return fault->condition;
      return platform::HostCondition::kOk;
    }
    const platform::FileIdentity& Identity() const override { return node_->identity; }

   private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Node> node_;
    std::size_t position_ = 0;
  };

  static std::string HostPath(const std::string& path) { return "/" + path; }

  /// How many names the node has.
  std::size_t Names(const Node& node) const {
    return static_cast<std::size_t>(
        std::count_if(state_->nodes.begin(), state_->nodes.end(),
                      [&](const auto& named) { return named.second.get() == &node; }));
  }
  static std::string Join(const std::string& directory, const std::string& name) {
    return directory.back() == '/' ? directory + name : directory + "/" + name;
  }

  std::shared_ptr<Node> NewNode(bool directory) {
    auto node = std::make_shared<Node>();
    node->directory = directory;
    node->identity = {1, ++state_->lastInode};
    return node;
  }

  static platform::DosEntry EntryOf(const std::string& name, const Node& node) {
    platform::DosEntry entry;
    entry.dosName = entry.hostName = name;
    entry.directory = node.directory;
    entry.readOnly = node.readOnly;
    entry.size = node.bytes.size();
    entry.identity = node.identity;
    return entry;
  }

  std::shared_ptr<State> state_;
};

}  // namespace kal::testing
