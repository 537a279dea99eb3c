#pragma once
// Turns the bytes a terminal sends for key presses into PC key codes: one
// byte for a key with a character code, 0 and the scan code for the others,
// and the empty string for a key that gives no code to report. Typed
// characters beyond ASCII are read in the terminal's character set. Pure: it
// sees only the bytes it is given, so the keyboard decides the lone-Escape
// timeout.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console/key_charset.h"

namespace kal::platform {

/// Collects terminal bytes and hands out the keys they spell, one at a time.
class KeyDecoder {
 public:
  /// A decoder for a terminal that sends characters beyond ASCII in `charset`.
  explicit KeyDecoder(KeyCharset charset = KeyCharset()) : charset_(std::move(charset)) {}

  /// Adds bytes that arrived from the terminal.
  void Feed(std::string_view bytes);

  /// Takes the next key from the bytes held: its PC code, or the empty string
  /// for a key that gives none. Nothing when no key is held, or when the held
  /// bytes only begin a key (a lone ESC, part of a sequence or of a
  /// character) and `inputPaused` is false. With `inputPaused` (no byte came
  /// within the Escape timeout) such a beginning is decided as it stands: a
  /// lone ESC is Escape, ESC and one byte is Alt with that key, anything else
  /// is an unknown key.
  std::optional<std::string> TakeKey(bool inputPaused);

  /// True when the held bytes only begin a key, so more should be awaited.
  bool HoldsPartialKey() const;

  /// True when no bytes are held.
  bool Empty() const { return start_ == held_.size(); }

  /// Hands out the held bytes as they came and forgets them.
  std::string TakeRawBytes();

  /// Forgets every held byte.
  void Clear();

 private:
  /// How the held bytes at the start decode.
  struct Step {
    bool partial = false;    ///< they only begin a key
    std::size_t length = 0;  ///< bytes of the key when complete
    std::string code;        ///< its PC code (maybe empty)
  };
  Step DecodeFront(bool inputPaused) const;

  KeyCharset charset_;
  std::string held_;
  std::size_t start_ = 0;  ///< first byte not yet taken
};

}  // namespace kal::platform
