#pragma once
// Copies of a few bytes, as a converted line of a table and its line count
// make them: done inline, they cost less than the call of memmove they replace.
//
// | path     | preconditions                                               |
// |----------|-------------------------------------------------------------|
// | MoveEnds | no KALMIRON_SCALAR; 1 to 32 bytes (else memmove)            |

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/fast_paths.h"

namespace kal {

namespace byte_copy {

/// Sixteen bytes moved as one.
struct Block16 {
  uint64_t low, high;
};

/// Moves `n` bytes, `sizeof(Word)` <= n <= 2 * `sizeof(Word)`, as a word at
/// each end, both loaded before either is stored.
template <typename Word>
[[gnu::always_inline]] inline void MoveEnds(char* to, const char* from, std::size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

}  // namespace byte_copy

/// Copies `n` bytes as memmove does, the places may overlap. Up to 32 bytes
/// every byte is loaded before the first is stored, in at most two moves of a
/// fixed size that overlap in the middle; longer copies go to memmove.
[[gnu::always_inline]] inline void MoveBytes(char* to, const char* from, std::size_t n) {
  if (!kFastPaths || n > 32) {
    std::memmove(to, from, n);
  } else if (n >= 16) {
    byte_copy::MoveEnds<byte_copy::Block16>(to, from, n);
  } else if (n >= 8) {
    byte_copy::MoveEnds<uint64_t>(to, from, n);
  } else if (n >= 4) {
    byte_copy::MoveEnds<uint32_t>(to, from, n);
  } else if (n != 0) {
    const char first = from[0];
    const char middle = from[n / 2];
    const char last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

}  // namespace kal
