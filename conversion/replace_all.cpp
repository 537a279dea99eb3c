#include "conversion/replace_all.h"

#include <cstring>
#include <string_view>

#include "runtime/runtime_error.h"

namespace kal {

// One left-to-right pass over the original bytes. After each replacement the
// search resumes at the first byte behind the occurrence, which in the text
// being built is the first byte behind the inserted replacement; the bytes in
// front of it (replacements included) are never searched again. That gives
// both the no-overlap rule and the join rule: an occurrence that would span
// a removed one starts before the resume point and is not found.
void ReplaceAll(ByteString& text, std::string_view pattern, std::string_view replacement,
                CallSite site) {
  // An empty pattern would match everywhere without ever advancing.
  if (pattern.empty()) return;
  const std::string_view source = text.View();
  std::size_t found = source.find(pattern);
  if (found == std::string_view::npos) return;  // the common case: nothing to do

  if (replacement.size() <= pattern.size()) {
    // The result is never longer: compact in place, no string space needed.
    char* bytes = text.MutableData();
    std::size_t read = 0;
    std::size_t write = 0;
    while (found != std::string_view::npos) {
      const std::size_t keep = found - read;
      if (write != read && keep != 0) std::memmove(bytes + write, bytes + read, keep);
      write += keep;
      if (!replacement.empty()) std::memmove(bytes + write, replacement.data(), replacement.size());
      write += replacement.size();
      read = found + pattern.size();
      found = source.find(pattern, read);
    }
    const std::size_t rest = source.size() - read;
    if (write != read && rest != 0) std::memmove(bytes + write, bytes + read, rest);
    text.Truncate(static_cast<int>(write + rest));
    return;
  }

  // A growing replacement: the length of the result is known before anything
  // is built, so a result past the limit is refused replacement the text untouched.
  std::size_t occurrences = 0;
  for (std::size_t at = found; at != std::string_view::npos;
       at = source.find(pattern, at + pattern.size())) {
    ++occurrences;
  }
  const std::size_t resultSize =
      source.size() + occurrences * (replacement.size() - pattern.size());
  if (resultSize > static_cast<std::size_t>(kMaxStringLength))
    RaiseError(kIllegalFunctionCall, site);

  ByteString result;
  result.Reserve(static_cast<int>(resultSize));
  std::size_t read = 0;
  while (found != std::string_view::npos) {
    result.Append(source.substr(read, found - read), site);
    result.Append(replacement, site);
    read = found + pattern.size();
    found = source.find(pattern, read);
  }
  result.Append(source.substr(read), site);
  text = std::move(result);
}

void ReplaceAll(ByteString& text, const ByteString& pattern, const ByteString& replacement,
                CallSite site) {
  ReplaceAll(text, pattern.View(), replacement.View(), site);
}

}  // namespace kal
