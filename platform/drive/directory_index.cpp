#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/drive/directory_index_host.h"
#include "platform/drive/drive_host.h"

// When the changes taken stand for the next lookup
//
// A file's conversion looks up its input, opens it, and looks up its output
// at once. Between the two lookups the program changes nothing, waits for
// nothing and hears from no one: a change that another process makes in that
// gap is ordered after the first lookup exactly as one made just after it.
// So the second lookup takes no changes of its own; it uses those taken for
// the first, and what the host had with them (directory_index_posix.cpp: the
// stamps of the directories that the first took; directory_index_win32.cpp:
// the paths it found true). Exactly:
// - the changes are taken afresh at every lookup, but for the one that comes
//   after a lookup whose last directory held the file then opened for
//   reading (NoteOpenedForReading): a regular file, opened without a wait;
// - only the one lookup after that open; the next takes them afresh again;
// - any other step of the drive in between (a read, a write, any other open,
//   a create, a delete, a new directory, a wait for a named pipe's writer, a
//   look at a directory of its own) ends it (NoteOtherDriveStep), so the
//   program's own changes and whatever a wait let happen are seen by the
//   lookup after them.
// The drive's callers keep to the premise: nothing between an input's open
// and the next lookup waits or reaches another process.

namespace kal::platform {
namespace {

/// How far the changes taken last may stand for the next lookup.
enum class Window {
  kClosed,       ///< the next lookup takes them afresh
  kLookingUp,    ///< a lookup took them and goes on
  kInputOpened,  ///< an input in the last directory looked up was opened at once
  kReused,       ///< a lookup goes on with the changes of the one before
};

Window TheWindow = Window::kClosed;
std::string LookedUp;  ///< the directory the lookup under way came to last
uint64_t ChangeTakes = 0;

}  // namespace

void TakeDirectoryChanges() {
  LookedUp.clear();
  const bool afresh = TheWindow != Window::kInputOpened;
  TheWindow = afresh ? Window::kLookingUp : Window::kReused;
  if (afresh) ++ChangeTakes;
  StartLookup(afresh);
}

void NoteLookedUp(const std::string& directory) { LookedUp = directory; }

const std::string& DirectoryLookedUpLast() { return LookedUp; }

bool LookupUnderWay() { return TheWindow == Window::kLookingUp || TheWindow == Window::kReused; }

void NoteOpenedForReading(const std::string& hostPath) {
  TheWindow = TheWindow == Window::kLookingUp && HostDirectoryOf(hostPath) == LookedUp
                  ? Window::kInputOpened
                  : Window::kClosed;
}

void NoteOtherDriveStep() { TheWindow = Window::kClosed; }

uint64_t DirectoryChangeTakes() { return ChangeTakes; }

bool LinksChanged(const std::string& directory, const std::vector<LinkState>& links,
                  const std::function<bool(const std::string&)>& leadsNowhere) {
  return std::any_of(links.begin(), links.end(), [&](const LinkState& link) {
    return leadsNowhere(JoinHostPath(directory, link.hostName)) != link.dangling;
  });
}

bool AddOwnEntry(const std::shared_ptr<DosNameTable>& names, const std::string& hostName) {
  return names != nullptr && names.use_count() == 1 && AddNewEntry(*names, hostName);
}

std::shared_ptr<const DosNameTable> ReadAfresh(const std::string& directory, DirectoryLookup lookup,
                                               HostCondition* failure) {
  if (lookup == DirectoryLookup::kOnPath && !IsHostDirectory(directory)) {
    *failure = HostCondition::kMissingPath;
    return nullptr;
  }
  std::optional<DosNameTable> names = ReadDosNames(directory, failure);
  if (!names) return nullptr;
  return std::make_shared<const DosNameTable>(std::move(*names));
}

}  // namespace kal::platform
