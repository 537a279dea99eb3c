#include "platform/host/host_text.h"

#include <optional>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/host/host.h"
#include "platform/host/locale_text.h"

namespace kal::platform {
namespace {

/// Whether `character` is a control character: C0, DEL or C1.
bool IsControl(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

/// Whether a catalogue's `text` is UTF-8 with no control character but the
/// line end and the tab, so that it can only ever be shown.
bool IsPlainText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = DecodeUtf8(text.substr(at));
    if (step.kind != Utf8Step::kCharacter) return false;
    if (IsControl(step.character) && step.character != '\n' && step.character != '\t') return false;
    at += step.length;
  }
  return true;
}

/// `message` with its places (HostText) filled from `values`, and in `used`
/// which values it took; nothing when it has a place the program does not
/// know, one that names no value, or both kinds of value places.
std::optional<std::string> Filled(std::string_view message,
                                  std::initializer_list<std::string_view> values,
                                  std::vector<bool>& used) {
  used.assign(values.size(), false);
  std::string text;
  std::size_t next = 0;  // the value the next "%s" takes
  bool numbered = false;
  for (std::size_t at = 0; at < message.size(); ++at) {
    if (message[at] != '%') {
      text += message[at];
      continue;
    }
    std::size_t value = 0;
    if (message.compare(at, 2, "%%") == 0) {
      text += '%';
      ++at;
      continue;
    }
    if (message.compare(at, 2, "%s") == 0) {
      if (numbered) return std::nullopt;
      value = next++;
      at += 1;
    } else if (at + 3 < message.size() && message[at + 1] >= '1' && message[at + 1] <= '9' &&
               message.compare(at + 2, 2, "$s") == 0) {
      if (next != 0) return std::nullopt;
      numbered = true;
      value = static_cast<std::size_t>(message[at + 1] - '1');
      at += 3;
    } else {
      return std::nullopt;
    }
    if (value >= values.size()) return std::nullopt;
    used[value] = true;
    text += values.begin()[value];
  }
  return text;
}

/// Appends the bytes of `raw` as "\xHH" each.
void AppendEscaped(std::string_view raw, std::string& out) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
}

}  // namespace

std::string HostText(const char* english) { return HostText(english, {}); }

std::string HostText(const char* english, std::initializer_list<std::string_view> values) {
  std::vector<bool> englishUsed, translationUsed;
  const std::string ownText = InLocaleCharset(english);
  const std::optional<std::string> own = Filled(ownText, values, englishUsed);
  const std::string translation = CatalogueText(english);
  if (translation != english && IsPlainText(translation)) {
    const std::optional<std::string> filled =
        Filled(InLocaleCharset(translation), values, translationUsed);
    if (filled && own && translationUsed == englishUsed) return *filled;
  }
  return own.value_or(ownText);
}

std::string ShownName(std::string_view hostBytes) {
  const std::string written = UsersPathOf(hostBytes);
  hostBytes = written;
  LocaleCharset charset;
  std::string out;
  out.reserve(hostBytes.size());
  for (std::size_t at = 0; at < hostBytes.size();) {
    const Utf8Step step = DecodeUtf8(hostBytes.substr(at));
    const std::size_t length = step.kind == Utf8Step::kCharacter ? step.length : 1;
    const std::string_view raw = hostBytes.substr(at, length);
    at += length;
    const bool shown = step.kind == Utf8Step::kCharacter && !IsControl(step.character) &&
                       !(step.character == '\\' && at < hostBytes.size() && hostBytes[at] == 'x');
    if (shown && step.character < 0x80) {
      out += raw;  // every character set the locales use has ASCII as it is
    } else if (!shown || !charset.Append(step.character, raw, out)) {
      AppendEscaped(raw, out);
    }
  }
  return out;
}

}  // namespace kal::platform
