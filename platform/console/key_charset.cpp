/*
 * Reduces a character set's name to one comparable spelling: "iso_8859-1" becomes "ISO88591", the
 * digits left as they are.
 */
#include "platform/console/key_charset.h"

#include <cctype>

namespace kal::platform {

std::string FoldedCharsetName(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return folded;
}

}  // namespace kal::platform
