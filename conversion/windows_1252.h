#pragma once
// The conversion of --windows-1252: a file's bytes, block by block, into the
// bytes Windows writes for its text in code page 1252, with CR LF line ends.
// It stands on the standard library alone, so the Windows tests hold it
// against the system's own conversion.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/text_warnings.h"

namespace kal {

/// The byte of code page 1252 for `character`, as Windows' own table has it
/// (the five bytes the code page leaves unassigned, 81, 8D, 8F, 90 and 9D,
/// stand for U+0081, U+008D, U+008F, U+0090 and U+009D), or 0 when the code
/// page lacks it. U+0000 gives 0 too: the conversion drops it.
uint8_t Windows1252Byte(char32_t character);

/// Converts one file. UTF-16 text (as LayoutOf its first two bytes says; a
/// byte-order mark is left out) is decoded, a surrogate pair as one
/// character, and each character written as its byte of code page 1252, one
/// that the code page lacks as '?' (so is an unpaired surrogate, and a last
/// byte that is half a character); U+0000 is dropped. Every line end (CR LF,
/// LF or CR alone) becomes CR LF, and nothing else is added or taken away.
/// Input that is not UTF-16 is copied with its line ends made CR LF.
class Windows1252Conversion {
 public:
  /// Starts over for another file, keeping the room for the bytes to write.
  void Restart();
  /// Converts the next bytes of the file, in their order, and gives the
  /// bytes to write for them, held until the next call.
  std::string_view Convert(std::string_view block);
  /// The last bytes to write, once the file has no more: a character that
  /// the file's end left incomplete.
  std::string_view Finish();

  /// Lines converted so far: those ended, and one begun after the last end.
  uint64_t Lines() const { return lineEnds_ + (lineOpen_ ? 1 : 0); }
  /// What was found, once the conversion has finished.
  TextFindings Findings() const;

 private:
  enum class Layout { kUndecided, kLittleEndian, kBigEndian, kNotUtf16 };

  /// Room for the bytes of a block of `size` bytes.
  char* Room(std::size_t size);
  /// Whole units of UTF-16 text, in the decided order.
  template <bool kBigEndian>
  char* TakeUnits(const unsigned char* bytes, std::size_t units, char* out);
  /// Bytes of text that is not UTF-16.
  char* TakeBytes(const unsigned char* bytes, std::size_t size, char* out);
  /// A '?' for `character`, which code page 1252 lacks.
  char* Missing(char32_t character, char* out);
  /// Gives the bytes from the start of the room to `end`.
  std::string_view Written(const char* end);

  Layout layout_ = Layout::kUndecided;
  /// A byte whose partner (of the first two bytes, or of a unit) is still to
  /// come.
  bool halfUnit_ = false;
  unsigned char pending_ = 0;
  /// A high surrogate whose next unit is still to come; 0 when none.
  uint16_t pendingHigh_ = 0;
  /// The last unit (or byte) that was not U+0000, for an LF after a CR.
  uint16_t previous_ = 0;
  uint64_t lineEnds_ = 0;
  bool lineOpen_ = false;
  uint64_t missing_ = 0;
  char32_t firstMissing_ = 0;
  uint64_t firstMissingLine_ = 0;
  std::unique_ptr<char[]> room_;
  std::size_t roomSize_ = 0;
};

}  // namespace kal
