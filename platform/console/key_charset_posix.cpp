#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/console/key_charset.h"

namespace kal::platform {
namespace {

// Bytes enough for a character of any set iconv knows (UTF-8, GB18030 and
// EUC-TW take up to four); a beginning longer than this is not one.
constexpr std::size_t kLongestCharacter = 8;

// True for the names that mean UTF-8 or plain ASCII.
bool ReadAsUtf8(std::string_view name) {
  const std::string folded = FoldedCharsetName(name);
  return folded.empty() || folded == "UTF8" || folded == "ANSIX3.41968" || folded == "ASCII" ||
         folded == "USASCII";
}

}  // namespace

KeyCharset::KeyCharset(std::string_view name) {
  if (ReadAsUtf8(name)) return;
  const iconv_t descriptor = iconv_open("UTF-32LE", std::string(name).c_str());
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return;
  converter_ = std::shared_ptr<void>(descriptor, [](void* d) { iconv_close(d); });
}

KeyCharset KeyCharset::OfEnvironment() {
  const locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (environment == nullptr) return KeyCharset();
  KeyCharset charset(nl_langinfo_l(CODESET, environment));
  freelocale(environment);
  return charset;
}

Utf8Step KeyCharset::Decode(std::string_view bytes) const {
  if (!converter_) return DecodeUtf8(bytes);
  const auto descriptor = static_cast<iconv_t>(converter_.get());
  // The bytes are tried one more at a time until they make a character: so
  // the length of the first character is found, whatever follows it.
  const std::size_t available = std::min(bytes.size(), kLongestCharacter);
  for (std::size_t length = 1; length <= available; ++length) {
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = length;
    unsigned char out[16];
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (iconv(descriptor, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
      if (errno == EINVAL) continue;  // the character goes on past these bytes
      if (errno != E2BIG) return {Utf8Step::kInvalid, 0, 1};
    }
    if (sizeof out - outLeft >= 4) {
      char32_t character = 0;
      for (int i = 3; i >= 0; --i) character = character << 8 | out[i];
      return {Utf8Step::kCharacter, character, length - inLeft};
    }
    // A shift sequence without a character yet: it goes on.
  }
  if (bytes.size() < kLongestCharacter) return {Utf8Step::kIncomplete, 0, 0};
  return {Utf8Step::kInvalid, 0, 1};
}

}  // namespace kal::platform
