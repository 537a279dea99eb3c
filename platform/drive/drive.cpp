#include "platform/drive/drive.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/drive/directory_index.h"
#include "platform/drive/drive_host.h"
#include "platform/host/cp437.h"

namespace kal::platform {

namespace {
bool EntryIdentitiesOn = true;
}  // namespace

void UseEntryIdentities(bool on) { EntryIdentitiesOn = on; }

bool EntryIdentitiesWanted() { return EntryIdentitiesOn; }

bool IsDosName(std::string_view name) {
  return IsShortName(name) &&
         std::all_of(name.begin(), name.end(), [](char c) { return UpperCaseLetter(c) == c; });
}

bool VisitDosEntries(const std::string& hostDirectory, const EntrySelector& select,
                     const EntryVisitor& visit, HostCondition* failure) {
  const std::shared_ptr<const DosNameTable> names = CurrentDosNames(hostDirectory, failure);
  if (names == nullptr) return false;
  for (DosNameTable::value_type named : *names) {
    if (!select(named.first, IsHiddenOnHost(hostDirectory, named))) continue;
    if (!visit(DescribeEntry(hostDirectory, std::move(named)))) break;
  }
  return true;
}

std::optional<std::vector<DosEntry>> ListDosEntries(const std::string& hostDirectory,
                                                    HostCondition* failure) {
  std::vector<DosEntry> entries;
  const auto every = [](std::string_view, bool) { return true; };
  const auto keep = [&entries](const DosEntry& entry) {
    entries.push_back(entry);
    return true;
  };
  if (!VisitDosEntries(hostDirectory, every, keep, failure)) return std::nullopt;
  return entries;
}

HostLocation ResolveDosPath(const std::vector<std::string>& components, EntryFacts facts) {
  HostLocation location;
  location.hostPath = DriveRoot();
  if (components.empty()) {
    location.entry = DosEntry{};
    location.entry->directory = true;
    return location;
  }
  // Once for the whole path: each directory on it is then as it was at the
  // start of the lookup or later, as it would be with a look per directory.
  TakeDirectoryChanges();
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    HostCondition failure = HostCondition::kOk;
    const std::shared_ptr<const DosNameTable> names =
        CurrentDosNames(location.hostPath, &failure, DirectoryLookup::kOnPath);
    if (names == nullptr) {
      location.condition = failure;
      return location;
    }
    const std::size_t match = names->Find(components[i]);
    if (match == names->size() || IsHiddenOnHost(location.hostPath, (*names)[match])) {
      if (!last) {
        location.condition = HostCondition::kMissingPath;
        location.missingDirectory = JoinHostPath(location.hostPath, Cp437ToUtf8(components[i]));
        return location;
      }
      location.creatable = IsDosName(components[i]);
      location.hostPath = JoinHostPath(location.hostPath, Cp437ToUtf8(components[i]));
      return location;
    }
    // A directory of the path that is no directory is told by the next step.
    const std::string directory =
        std::exchange(location.hostPath, JoinHostPath(location.hostPath, names->HostName(match)));
    if (last && facts == EntryFacts::kAttributes) {
      location.entry = DescribeEntry(directory, (*names)[match]);
    } else if (last) {
      location.entry.emplace();
      location.entry->dosName = (*names)[match].first;
      location.entry->hostName = names->HostName(match);
    }
  }
  return location;
}

HostFile::HostFile(HostFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      regular_(std::exchange(other.regular_, false)),
      identity_(std::exchange(other.identity_, {})),
      identityUnknown_(std::exchange(other.identityUnknown_, false)),
      use_(std::exchange(other.use_, {})) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    Close();  // a failure to close the file given up has no one to tell
    handle_ = std::exchange(other.handle_, -1);
    regular_ = std::exchange(other.regular_, false);
    identity_ = std::exchange(other.identity_, {});
    identityUnknown_ = std::exchange(other.identityUnknown_, false);
    use_ = std::exchange(other.use_, {});
  }
  return *this;
}

HostFile::~HostFile() { Close(); }

HostFailure HostFile::OpenForReading(const std::string& hostPath) {
  Close();
  return OpenChecked(hostPath, false);
}

HostCondition HostFile::Keep(std::intptr_t handle, bool regular,
                             std::optional<FileIdentity> identity, uint64_t length) {
  handle_ = handle;
  regular_ = regular;
  identity_ = identity.value_or(FileIdentity{});
  identityUnknown_ = !identity.has_value();
  use_ = {};
  use_.lengthAtOpen = regular ? length : 0;
  return HostCondition::kOk;
}

void HostFile::NoteRead(std::size_t asked, std::size_t got) {
  use_.bytesRead += got;
  // A regular file reads short only at its end. Its length at the open must
  // have been reached as well: a file whose length the host does not tell
  // (0, as of many a kernel file) may hand out its bytes in parts.
  use_.endSeen =
      regular_ && got < asked && use_.lengthAtOpen > 0 && use_.bytesRead >= use_.lengthAtOpen;
}

}  // namespace kal::platform
