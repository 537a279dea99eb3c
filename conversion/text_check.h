#pragma once
// What a file's text loses in the conversion, found in the bytes as they are
// read: characters that single bytes cannot hold, line ends that are LF
// alone, and input that is not UTF-16 text at all.

#include <cstdint>
#include <string_view>

#include "runtime/text_warnings.h"

namespace kal {

/// How a file's text lies in its bytes, as its first two tell: UTF-16 in one
/// of the byte orders after a byte-order mark (`mark`), or without one when
/// exactly one of the two is NUL (the high half of a character up to U+00FF);
/// else it is not UTF-16 text.
struct TextLayout {
  enum Order { kLittleEndian, kBigEndian, kNotUtf16 } order;
  bool mark;
};
constexpr TextLayout LayoutOf(unsigned char first, unsigned char second) {
  if (first == 0xFF && second == 0xFE) return {TextLayout::kLittleEndian, true};
  if (first == 0xFE && second == 0xFF) return {TextLayout::kBigEndian, true};
  if (first != 0 && second == 0) return {TextLayout::kLittleEndian, false};
  if (first == 0 && second != 0) return {TextLayout::kBigEndian, false};
  return {TextLayout::kNotUtf16, false};
}

/// Looks at the bytes of one file, block by block in their order; its text
/// lies as LayoutOf its first two bytes says. Lines end at CR, CR LF or LF.
class TextCheck {
 public:
  /// The next bytes of the file.
  void Look(std::string_view block);
  /// What was found, once all bytes have been seen.
  TextFindings Findings() const;

 private:
  enum class Order { kUndecided, kLittleEndian, kBigEndian, kNotUtf16 };

  /// Decides the order from the first two bytes; true for UTF-16 text.
  bool Decide(unsigned char first, unsigned char second);
  /// One character unit of UTF-16 text.
  void TakeUnit(uint16_t unit);
  /// Whole units of UTF-16 text, in the decided order.
  void TakeUnits(const unsigned char* bytes, std::size_t units);

  Order order_ = Order::kUndecided;
  /// A byte of a unit whose other byte is still to come.
  bool halfUnit_ = false;
  unsigned char pending_ = 0;
  /// The unit before the next one.
  uint16_t previous_ = 0;
  /// Line ends seen so far.
  uint64_t lineEnds_ = 0;
  TextFindings found_;
};

}  // namespace kal
