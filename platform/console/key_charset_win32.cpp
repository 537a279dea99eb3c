#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/console/key_charset.h"

namespace kal::platform {
namespace {

// The console hands typed characters over as UTF-16, so the keyboard needs no
// set; a set named for the key decoder is read through the system's code page
// of that name.
struct CodePage {
  UINT page;
  std::size_t longest;  // bytes of its longest character
};

// The number after `prefix` in `folded`, or 0.
unsigned NumberAfter(const std::string& folded, std::string_view prefix) {
  if (folded.size() <= prefix.size() || folded.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string digits = folded.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return static_cast<unsigned>(std::strtoul(digits.c_str(), nullptr, 10));
}

// The system's code page for the set called `name`; 0 for UTF-8, plain ASCII
// and the sets the system does not have.
UINT CodePageOf(std::string_view name) {
  const std::string folded = FoldedCharsetName(name);
  UINT page = 0;
  if (folded == "KOI8R") {
    page = 20866;
  } else if (folded == "KOI8U") {
    page = 21866;
  } else if (folded == "GB18030") {
    page = 54936;
  } else if (const unsigned part = NumberAfter(folded, "ISO8859"); part >= 1 && part <= 15) {
    page = 28590 + part;
  } else if (const unsigned windows = NumberAfter(folded, "WINDOWS")) {
    page = windows;
  } else if (const unsigned cp = NumberAfter(folded, "CP")) {
    page = cp;
  }
  if (page == CP_UTF8 || page == 20127 || !IsValidCodePage(page)) return 0;
  return page;
}

}  // namespace

KeyCharset::KeyCharset(std::string_view name) {
  CPINFO info{};
  if (const UINT page = CodePageOf(name); page != 0 && GetCPInfo(page, &info))
    converter_ = std::make_shared<CodePage>(CodePage{page, info.MaxCharSize});
}

KeyCharset KeyCharset::OfEnvironment() { return KeyCharset(); }

Utf8Step KeyCharset::Decode(std::string_view bytes) const {
  if (!converter_) return DecodeUtf8(bytes);
  const auto& [page, longest] = *static_cast<const CodePage*>(converter_.get());
  // The bytes are tried one more at a time until they make a character: so
  // the length of the first character is found, whatever follows it.
  const std::size_t available = std::min(bytes.size(), longest);
  for (std::size_t length = 1; length <= available; ++length) {
    wchar_t out[2];
    const int made = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(length), out, 2);
    if (made == 1) return {Utf8Step::kCharacter, static_cast<char32_t>(out[0]), length};
    if (made == 2 && out[0] >= 0xD800 && out[0] < 0xDC00) {
      const char32_t character = 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
                                 (static_cast<char32_t>(out[1]) - 0xDC00);
      return {Utf8Step::kCharacter, character, length};
    }
  }
  if (bytes.size() < longest) return {Utf8Step::kIncomplete, 0, 0};
  return {Utf8Step::kInvalid, 0, 1};
}

}  // namespace kal::platform
