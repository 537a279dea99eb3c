#pragma once
// Byte strings: 0 to 32,767 bytes without character-set meaning, with value
// semantics, all held in one string space of fixed size. Positions are
// 1-based; a search that finds nothing gives 0.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/call_site.h"

namespace kal {

/// The longest byte string that can exist.
inline constexpr int kMaxStringLength = 32767;

/// Bytes of string data that all string values held at one time may take
/// together (the string space, just under 64 KB).
inline constexpr std::size_t kStringSpaceCapacity = 65535;

/// Bytes the string space holds now. Every ByteString adds its length while it
/// exists; moving a value costs nothing.
std::size_t StringSpaceUsed();

/// What StringSpaceUsed gives, kept here for the inline assignment of a line.
inline std::size_t StringSpaceHeld = 0;

class ByteString {
 public:
  ByteString() noexcept = default;
  /// A string holding `bytes`: error 5 above 32,767 bytes, 14 without space.
  explicit ByteString(std::string_view bytes, CallSite site = {});
  ByteString(const ByteString& other);
  ByteString(ByteString&& other) noexcept
      : bytes_(std::move(other.bytes_)), size_(other.size_), capacity_(other.capacity_) {
    other.size_ = other.capacity_ = 0;
  }
  ByteString& operator=(const ByteString& other);
  ByteString& operator=(ByteString&& other) noexcept;
  ~ByteString();

  std::string_view View() const noexcept { return {bytes_.get(), size_}; }
  int Size() const noexcept { return static_cast<int>(size_); }
  bool Empty() const noexcept { return size_ == 0; }
  /// The least storage a string with any holds.
  static constexpr std::size_t kLeastCapacity = 16;
  /// Bytes of storage that may be read from View().data(), the value and
  /// past it: 0 without storage, else at least kLeastCapacity.
  std::size_t Capacity() const noexcept { return capacity_; }

  // For the run-time services that build strings piece by piece.
  /// Appends `bytes`: error 5 past 32,767 bytes, 14 without space; on an error
  /// the string is unchanged.
  void Append(std::string_view bytes, CallSite site = {});
  /// Makes `bytes` the string's value as an assignment does: the new value
  /// takes its string space while the old one is still held, so error 5 above
  /// 32,767 bytes and 14 without space leave the string unchanged. The
  /// string's storage is reused.
  void Assign(std::string_view bytes, CallSite site = {}) {
    AssignRemainder(bytes, bytes.size(), site);
  }
  /// Makes `kept` the string's value when it is what remains of a value of
  /// `length` bytes once some of them are removed: error 5 and 14 as for
  /// assigning that value, whose removed bytes then give their space back.
  void AssignRemainder(std::string_view kept, std::size_t length, CallSite site = {});
  /// The byte counts of an AssignInPlace, each a type of its own, so that
  /// they cannot change places unseen (and each still goes in a register).
  struct Kept {
    std::size_t bytes;
  };
  struct RemainderOf {
    std::size_t bytes;
  };
  struct Room {
    std::size_t bytes;
  };
  /// AssignRemainder for a value of `kept` bytes that the caller writes into
  /// the storage returned, which has room for `room` (at least `kept`) bytes;
  /// the old bytes are no longer the value.
  /// Inline for the common value, which fits the storage held and the
  /// string space: the line reader assigns every line read through here.
  char* AssignInPlace(Kept kept, RemainderOf length, Room room, CallSite site = {}) {
    if (length.bytes <= static_cast<std::size_t>(kMaxStringLength) &&
        length.bytes <= kStringSpaceCapacity - StringSpaceHeld && room.bytes <= capacity_)
        [[likely]] {
      // The new value's space is taken and the old one's given back at once.
      StringSpaceHeld += kept.bytes - size_;
      size_ = kept.bytes;
      return bytes_.get();
    }
    return AssignInPlaceAnew(kept, length, room, site);
  }
  /// Cuts the string to its first `length` bytes (at most its length).
  void Truncate(int length) noexcept;
  /// The bytes for editing in place; the length stays as it is.
  char* MutableData() noexcept { return bytes_.get(); }
  /// Keeps room for `length` bytes without taking string space for them.
  void Reserve(int length);

 private:
  /// AssignInPlace for any value: the errors, and new storage.
  char* AssignInPlaceAnew(Kept kept, RemainderOf length, Room room, CallSite site);
  /// Makes `first` followed by `second` the bytes, in new storage with room
  /// for at least `room` bytes when the storage held is too small. Both may
  /// lie in the storage held.
  void Place(std::string_view first, std::string_view second, std::size_t room);

  std::unique_ptr<char[]> bytes_;  ///< capacity_ bytes, the first size_ of them the value
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// The number of bytes of s.
inline int Length(const ByteString& s) noexcept { return s.Size(); }
/// a followed by b: error 5 when the result would exceed 32,767 bytes.
ByteString Concat(const ByteString& a, const ByteString& b, CallSite site = {});
/// Same length and the same byte at every position.
inline bool Equals(const ByteString& a, const ByteString& b) noexcept {
  return a.View() == b.View();
}
/// The one-byte string of `code`: error 5 outside 0 to 255.
ByteString CharString(int code, CallSite site = {});
/// A copy with A-Z made a-z and every other byte kept.
ByteString LowerCase(const ByteString& s, CallSite site = {});
/// First position at or after `start` where `pattern` occurs in s, or 0: error 5 for start below 1.
int Find(int start, const ByteString& s, const ByteString& pattern, CallSite site = {});
/// At most `count` bytes of s from `start`: error 5 for count below 0 or start below 1.
ByteString Substring(const ByteString& s, int start, int count, CallSite site = {});
/// The first n bytes of s: error 5 for n below 0.
ByteString LeftPart(const ByteString& s, int n, CallSite site = {});
/// The last n bytes of s: error 5 for n below 0.
ByteString RightPart(const ByteString& s, int n, CallSite site = {});

}  // namespace kal
