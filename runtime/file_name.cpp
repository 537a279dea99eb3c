#include "runtime/file_name.h"

#include <algorithm>
#include <optional>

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
  return platform::UpperCaseLetters(component);
}

}  // namespace

FullName MakeFullName(std::string_view name, bool wildcards) {
  FullName full;
  const auto refuse = [&full](uint16_t error) {
    full.components.clear();
    full.text.clear();
    full.error = error;
    return full;
  };

  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' && IsLetter(rest[0])) {
    // Only drive C: exists, so a name on any other drive, relative or not,
    // names a unit that is not there.
    if (platform::UpperCaseLetters(rest.substr(0, 1))[0] != kDrive)
      return refuse(kDeviceUnavailable);
    rest.remove_prefix(2);
  }
  if (std::any_of(rest.begin(), rest.end(),
                  [wildcards](char c) { return IsRefusedByte(c, wildcards); })) {
    return refuse(kBadFileName);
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
    if (part.empty() || (!lastPart && rest.empty())) return refuse(kBadFileName);

    if (part == ".") continue;
    if (part == "..") {
      if (full.components.empty()) return refuse(kBadFileName);
      full.components.pop_back();
      continue;
    }
    // Wildcards choose among the files of one directory, never a directory.
    if (!lastPart && part.find_first_of(kWildcards) != std::string_view::npos)
      return refuse(kBadFileName);
    std::optional<std::string> component = ShortComponent(part);
    if (!component) return refuse(kBadFileName);
    full.components.push_back(std::move(*component));
  }

  full.text = std::string(1, kDrive) + ":\\";
  for (std::size_t i = 0; i < full.components.size(); ++i) {
    if (i > 0) full.text += '\\';
    full.text += full.components[i];
  }
  if (full.text.size() > kFullNameLimit) return refuse(kBadFileName);
  return full;
}

}  // namespace kal
