#include <algorithm>
#include <optional>
#include <utility>

#include "platform/drive/directory_index_host.h"
#include "platform/drive/drive_host.h"

namespace kal::platform {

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
