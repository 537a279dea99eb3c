#pragma once
// Copies of a few bytes, as a converted line of a table and its line count
// make them: done inline, they cost less than the call of memmove they replace.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kal {

/// Copies `n` bytes as memmove does, the places may overlap. Up to 32 bytes
/// every byte is loaded before the first is stored, in at most two moves of a
/// fixed size that overlap in the middle; longer copies go to memmove.
inline void MoveBytes(char* to, const char* from, std::size_t n) {
  const auto ends = [&](auto word) {
    constexpr std::size_t size = sizeof(word);
    decltype(word) head;
    decltype(word) tail;
    std::memcpy(&head, from, size);
    std::memcpy(&tail, from + n - size, size);
    std::memcpy(to, &head, size);
    std::memcpy(to + n - size, &tail, size);
  };
  struct Block16 {
    uint64_t low, high;
  };
  if (n > 32) {
    std::memmove(to, from, n);
  } else if (n >= 16) {
    ends(Block16{});
  } else if (n >= 8) {
    ends(uint64_t{});
  } else if (n >= 4) {
    ends(uint32_t{});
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
