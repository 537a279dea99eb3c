/*
 * Stores byte strings and charges their lengths, not their storage, to one counter that all
 * strings share. A new value has its length checked, then takes its string space, and only then
 * gets its bytes, so error 5 comes before error 14. Writing the bytes leaves the counter alone;
 * the callers settle it. Searches and parts turn 1-based positions into 0-based offsets.
 */
#include "runtime/byte_string.h"

#include <algorithm>
#include <cstring>

#include "runtime/byte_copy.h"
#include "runtime/runtime_error.h"

namespace kal {
namespace {

// Reserves string space for `n` more bytes or raises error 14.
void ReserveStringSpace(std::size_t n, CallSite site) {
  // Compares with what is free: with 65,534 bytes held, n = 1 passes and n = 2 raises error 14
  // before the counter changes.
  if (n > kStringSpaceCapacity - StringSpaceHeld) RaiseError(kOutOfStringSpace, site);
  StringSpaceHeld += n;
}

void CheckLength(std::size_t length, CallSite site) {
  if (length > static_cast<std::size_t>(kMaxStringLength)) RaiseError(kIllegalFunctionCall, site);
}

}  // namespace

std::size_t StringSpaceUsed() { return StringSpaceHeld; }

ByteString::ByteString(std::string_view bytes, CallSite site) {
  CheckLength(bytes.size(), site);
  ReserveStringSpace(bytes.size(), site);
  Place(bytes, {}, bytes.size());
}

ByteString::ByteString(const ByteString& other) {
  ReserveStringSpace(other.size_, "copy");
  Place(other.View(), {}, other.size_);
}

ByteString& ByteString::operator=(const ByteString& other) {
  // An assignment takes its space beside the old value, so without this test a string assigned to
  // itself could raise error 14.
  if (this != &other) Assign(other.View(), "copy assignment");
  return *this;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  if (this != &other) {
    // Only the old value's space goes back: the bytes taken over are already counted. Zeroing the
    // other's size keeps its destructor from giving them back too.
    StringSpaceHeld -= size_;
    bytes_ = std::move(other.bytes_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

ByteString::~ByteString() { StringSpaceHeld -= size_; }

// Leaves the counter to the caller and uses `room` only to size new storage. Appending 8 bytes to
// 12 outgrows a storage of 16, and Append's doubled 20 makes the new one 40.
void ByteString::Place(std::string_view first, std::string_view second, std::size_t room) {
  const std::size_t size = first.size() + second.size();
  if (size > capacity_) {
    // The old bytes stay until both parts are copied.
    const std::size_t capacity = std::max({room, size, kLeastCapacity});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (!first.empty()) std::memcpy(grown.get(), first.data(), first.size());
    if (!second.empty()) std::memcpy(grown.get() + first.size(), second.data(), second.size());
    bytes_ = std::move(grown);
    capacity_ = capacity;
  } else {
    // The second part may lie where the first goes, so it moves first.
    MoveBytes(bytes_.get() + first.size(), second.data(), second.size());
    if (first.data() != bytes_.get()) MoveBytes(bytes_.get(), first.data(), first.size());
  }
  size_ = size;
}

void ByteString::Append(std::string_view bytes, CallSite site) {
  CheckLength(size_ + bytes.size(), site);
  ReserveStringSpace(bytes.size(), site);
  // Room to grow into, as appends come piece by piece.
  Place(View(), bytes, 2 * (size_ + bytes.size()));
}

void ByteString::AssignRemainder(std::string_view kept, std::size_t length, CallSite site) {
  // Kept bytes that lie in the storage held fit into it, so it stays.
  char* to = AssignInPlace(Kept{kept.size()}, RemainderOf{length}, Room{kept.size()}, site);
  MoveBytes(to, kept.data(), kept.size());
}

char* ByteString::AssignInPlaceAnew(Kept kept, RemainderOf length, Room room, CallSite site) {
  CheckLength(length.bytes, site);
  // The new value takes its space before the old one is given up.
  ReserveStringSpace(length.bytes, site);
  // The counter has just grown by the whole length; the old value and the removed bytes come off
  // here. With 30,000 old bytes, length 20,000 and 4 kept, it goes up 20,000 and down 49,996.
  StringSpaceHeld -= size_ + (length.bytes - kept.bytes);
  if (room.bytes > capacity_) {
    const std::size_t capacity = std::max(room.bytes, kLeastCapacity);
    // The old bytes are freed uncopied, so a source lying in them survives only when the room
    // asked for fits the storage held.
    bytes_ = std::make_unique_for_overwrite<char[]>(capacity);
    capacity_ = capacity;
  }
  size_ = kept.bytes;
  return bytes_.get();
}

void ByteString::Reserve(int length) {
  if (static_cast<std::size_t>(length) > capacity_)
    Place(View(), {}, static_cast<std::size_t>(length));
}

void ByteString::Truncate(int length) noexcept {
  const auto n = static_cast<std::size_t>(std::max(length, 0));
  if (n < size_) {
    StringSpaceHeld -= size_ - n;
    size_ = n;
  }
}

ByteString Concat(const ByteString& a, const ByteString& b, CallSite site) {
  CheckLength(a.View().size() + b.View().size(), site);
  ByteString result;
  result.Reserve(a.Size() + b.Size());
  result.Append(a.View(), site);
  result.Append(b.View(), site);
  return result;
}

ByteString CharString(int code, CallSite site) {
  if (code < 0 || code > 255) RaiseError(kIllegalFunctionCall, site);
  const char byte = static_cast<char>(code);
  return ByteString(std::string_view(&byte, 1), site);
}

ByteString LowerCase(const ByteString& s, CallSite site) {
  ByteString result(s.View(), site);
  char* bytes = result.MutableData();
  for (int i = 0; i < result.Size(); ++i) {
    // Bytes from 0x80 up stay unchanged whether char is signed or not: they compare below 'A' or
    // above 'Z'.
    if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = static_cast<char>(bytes[i] + 0x20);
  }
  return result;
}

int Find(int start, const ByteString& s, const ByteString& pattern, CallSite site) {
  if (start < 1) RaiseError(kIllegalFunctionCall, site);
  if (s.Empty()) return 0;
  if (pattern.Empty()) return start <= s.Size() ? start : 0;
  // The last start that fits: 4 bytes in 10 begin at 7 at the latest. For a pattern longer than s
  // this is 0 or less, below any valid start.
  if (start > s.Size() - pattern.Size() + 1) return 0;
  const auto found = s.View().find(pattern.View(), static_cast<std::size_t>(start - 1));
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

ByteString Substring(const ByteString& s, int start, int count, CallSite site) {
  if (count < 0 || start < 1) RaiseError(kIllegalFunctionCall, site);
  if (start > s.Size()) return ByteString();
  // Taking the bytes left avoids start + count, which could overflow.
  const int n = std::min(count, s.Size() - start + 1);
  return ByteString(
      s.View().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)), site);
}

ByteString LeftPart(const ByteString& s, int n, CallSite site) {
  if (n < 0) RaiseError(kIllegalFunctionCall, site);
  return ByteString(s.View().substr(0, static_cast<std::size_t>(n)), site);
}

ByteString RightPart(const ByteString& s, int n, CallSite site) {
  if (n < 0) RaiseError(kIllegalFunctionCall, site);
  // Without the limit, 7 bytes of a 5-byte string would give offset -2, which turns into a huge
  // unsigned value and makes substr throw.
  const int keep = std::min(n, s.Size());
  return ByteString(s.View().substr(static_cast<std::size_t>(s.Size() - keep)), site);
}

}  // namespace kal
