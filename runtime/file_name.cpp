#include "runtime/file_name.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/drive/drive.h"
#include "runtime/runtime_error.h"

namespace kal {
namespace {

/// The one drive there is and the longest full name ("C:\" included).
constexpr char kDrive = 'C';
constexpr std::size_t kFullNameLimit = 129;

/// Bytes no name may hold, besides those below 0x20.
constexpr std::string_view kRefusedBytes = "+,:;<=>[]|\"";
/// Bytes only a deletion may use, to match several names.
constexpr std::string_view kWildcards = "*?";

// The names that begin a device name, when a colon follows them.
constexpr std::array<std::string_view, 9> kDeviceNames = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                          "LPT1", "LPT2", "LPT3", "PIPE"};

/// KYBD:, LPT1: and the like, in any letter case. A device name is not held
/// to the file-name rules: its colon would refuse it.
bool IsDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  return std::any_of(kDeviceNames.begin(), kDeviceNames.end(), [&](std::string_view device) {
    return std::equal(device.begin(), device.end(), name.begin(),
                      [](char d, char c) { return platform::UpperCaseLetter(c) == d; });
  });
}

/// ASCII letters, the only drive letters.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
/// Both slashes separate components.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

/// Whether the byte refuses the name (error 64).
bool IsRefusedByte(char c, bool wildcards) {
  if (static_cast<unsigned char>(c) < 0x20) return true;
  if (kRefusedBytes.find(c) != std::string_view::npos) return true;
  return !wildcards && kWildcards.find(c) != std::string_view::npos;
}

// A name component in its short form, or nothing when it is refused. Like the
// old platform, a base longer than 8 or an extension longer than 3 characters
// is cut to that length without complaint ("LONGFILENAME.TEXT" is
// "LONGFILE.TEX"), and "NAME." is "NAME".
std::optional<std::string> ShortComponent(std::string_view part) {
  if (part.empty() || part.front() == '.' || std::count(part.begin(), part.end(), '.') > 1)
    return std::nullopt;
  const std::size_t dot = part.find('.');
  std::string component(part.substr(0, std::min(part.substr(0, dot).size(), kBaseNameLength)));
  if (dot != std::string_view::npos && dot + 1 < part.size()) {
    component += '.';
    component += part.substr(dot + 1, kExtensionLength);
  }
  // Upper-cased here, once: every later step compares these bytes as they are.
  std::transform(component.begin(), component.end(), component.begin(), platform::UpperCaseLetter);
  return component;
}

}  // namespace

DosPath MakeDosPath(std::string_view name, NameUse use) {
  DosPath path;
  if (use == NameUse::kChannel && IsDeviceName(name)) {
    path.target = PathTarget::kDevice;
    return path;
  }
  const bool wildcards = use == NameUse::kPattern;
  const auto refuse = [&path](PathTarget why) {
    path.components.clear();
    path.text.clear();
    path.target = why;
    return path;
  };

  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' && IsLetter(rest[0])) {
    // Only drive C: exists, so a name on any other drive, relative or not,
    // names a unit that is not there.
    if (platform::UpperCaseLetter(rest[0]) != kDrive) return refuse(PathTarget::kOtherDrive);
    rest.remove_prefix(2);
  }
  if (std::any_of(rest.begin(), rest.end(),
                  [wildcards](char c) { return IsRefusedByte(c, wildcards); })) {
    return refuse(PathTarget::kBadName);
  }

  // The current directory is the root, so a relative name starts there as an
  // absolute one does. "C:", "C:\" and "\" name the root itself.
  if (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  while (!rest.empty()) {
    const std::size_t end = static_cast<std::size_t>(
        std::find_if(rest.begin(), rest.end(), IsSeparator) - rest.begin());
    const std::string_view part = rest.substr(0, end);
    const bool lastPart = end == rest.size();
    rest.remove_prefix(lastPart ? end : end + 1);
    // A doubled or a trailing separator leaves a component without a name.
    if (part.empty() || (!lastPart && rest.empty())) return refuse(PathTarget::kBadName);

    if (part == ".") continue;
    if (part == "..") {
      if (path.components.empty()) return refuse(PathTarget::kBadName);
      path.components.pop_back();
      continue;
    }
    // Wildcards choose among the files of one directory, never a directory.
    if (!lastPart && part.find_first_of(kWildcards) != std::string_view::npos)
      return refuse(PathTarget::kBadName);
    std::optional<std::string> component = ShortComponent(part);
    if (!component) return refuse(PathTarget::kBadName);
    path.components.push_back(std::move(*component));
  }

  path.text = std::string(1, kDrive) + ":\\";
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    if (i > 0) path.text += '\\';
    path.text += path.components[i];
  }
  if (path.text.size() > kFullNameLimit) return refuse(PathTarget::kBadName);
  path.target = path.components.empty() ? PathTarget::kRoot
                : wildcards && path.components.back().find_first_of(kWildcards) != std::string::npos
                    ? PathTarget::kPattern
                    : PathTarget::kEntry;
  return path;
}

DosPath ParentOf(const DosPath& path) {
  DosPath parent = path;
  parent.components.pop_back();
  parent.text.erase(parent.text.rfind('\\'));
  if (parent.components.empty()) {
    parent.text += '\\';
    parent.target = PathTarget::kRoot;
  } else {
    parent.target = PathTarget::kEntry;
  }
  return parent;
}

uint16_t RefusalError(const DosPath& path) {
  switch (path.target) {
    case PathTarget::kBadName:
      return kBadFileName;
    case PathTarget::kOtherDrive:
      return kDeviceUnavailable;
    default:
      return 0;
  }
}

}  // namespace kal
