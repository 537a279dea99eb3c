#include "runtime/text_channel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/drive/drive.h"
#include "platform/drive/file_system.h"
#include "platform/host/host_cause.h"
#include "runtime/byte_copy.h"
#include "runtime/device_failure.h"
#include "runtime/file_name.h"
#include "runtime/runtime_error.h"
#include "runtime/signal_stop.h"

namespace kal {
namespace {

using platform::HostCondition;

/// The highest channel number.
constexpr int kLastChannel = 255;

// The host file under a channel is read and written in blocks of this size.
// The channel keeps the rules of its 512-byte buffer: a line costs no host
// call, an output file keeps its old length until the first block is written,
// and every byte is on the host once the channel is closed. Only the moment a
// host failure shows moves with the larger block, as with the disk buffers of
// the old platform.
constexpr std::size_t kHostBlock = 64 * 1024;

/// The bytes the line rules know.
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kEndMark = 0x1A;
constexpr std::string_view kLineEnd = "\r\n";

// The names that begin a device name, when a colon follows them.
constexpr std::array<std::string_view, 9> kDeviceNames = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                          "LPT1", "LPT2", "LPT3", "PIPE"};

/// What the line reader's fast path does with each byte value: kKeep it, kDrop
/// it (NUL), or kLeave the fast path (CR, LF, and the end mark where it ends
/// the data). Keep and drop are the byte's count in the line, so the path
/// needs no branch for them.
using ByteActions = std::array<uint8_t, 256>;
constexpr uint8_t kDrop = 0;
constexpr uint8_t kKeep = 1;
constexpr uint8_t kLeave = 2;

constexpr ByteActions ActionsOfBytes(bool endMark) {
  ByteActions actions{};
  actions.fill(kKeep);
  actions[0x00] = kDrop;
  actions[kCr] = actions[kLf] = kLeave;
  if (endMark) actions[kEndMark] = kLeave;
  return actions;
}

constexpr ByteActions kActionsWithEndMark = ActionsOfBytes(true);
constexpr ByteActions kActionsWithoutEndMark = ActionsOfBytes(false);

#if defined(__SSE2__)
/// The bytes of `bytes` that leave the fast path (0xFF each), the others 0.
inline __m128i LeavingBytes(__m128i bytes, bool endMark) {
  __m128i leave = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCr)),
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLf)));
  if (endMark) leave = _mm_or_si128(leave, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndMark)));
  return leave;
}

/// A bit for each byte of `bytes` that has its top bit set, from the first.
inline uint32_t Bits(__m128i bytes) { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }

/// A bit for each NUL byte of `bytes`.
inline uint32_t NulBits(__m128i bytes) { return Bits(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())); }
#endif

/// Gathers in one step what the 16 bytes at `from` hold in front of the first
/// byte that leaves the fast path (all 16 when none does), when that is the
/// common case of text: NUL bytes either do not occur there or fill exactly
/// every second place (UTF-16 text of characters up to U+00FF). Adds the bytes
/// gathered to `gathered` and returns the bytes scanned, 16 or the place of
/// the leaving byte; returns -1 when the bytes must go one by one. `to` has
/// room for 16 bytes.
inline int GatherBlock(const unsigned char* from, char* to, bool endMark, std::size_t& gathered) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const uint32_t leaving = Bits(LeavingBytes(bytes, endMark));
  const int scanned = leaving == 0 ? 16 : __builtin_ctz(leaving);
  const uint32_t inFront = (1u << scanned) - 1;
  const uint32_t nul = NulBits(bytes) & inFront;
  if (nul == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    gathered += static_cast<std::size_t>(scanned);
    return scanned;
  }
  // NUL in every odd place: the even bytes are the low halves of 16-bit lanes
  // whose high halves are 0, which the saturating pack keeps exactly. The
  // bytes from the leaving one on are cleared first, so that it cannot
  // saturate the lane it shares with the last even byte.
  if (nul == (0xAAAAu & inFront)) {
    const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i front =
        _mm_and_si128(bytes, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(scanned)), places));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(front, front));
    gathered += static_cast<std::size_t>(scanned + 1) / 2;
    return scanned;
  }
  if (nul == (0x5555u & inFront)) {
    const __m128i odd = _mm_srli_epi16(bytes, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(odd, odd));
    gathered += static_cast<std::size_t>(scanned) / 2;
    return scanned;
  }
#else
  (void)from, (void)to, (void)endMark, (void)gathered;
#endif
  return -1;
}

/// Gathers the 32 bytes at `from` in one step when none of them leaves the
/// fast path and NUL bytes fill every second place, the same in both halves:
/// UTF-16 text of characters up to U+00FF, the common run of a line. Puts the
/// 16 other bytes at `to` and returns true; else changes nothing.
inline bool GatherRun(const unsigned char* from, char* to, bool endMark) {
#if defined(__SSE2__)
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  if (Bits(_mm_or_si128(LeavingBytes(first, endMark), LeavingBytes(second, endMark))) != 0)
    return false;
  const uint32_t nul = NulBits(first) | NulBits(second) << 16;
  // As in GatherBlock, the saturating pack keeps the bytes of 16-bit lanes
  // whose other half is 0.
  if (nul == 0xAAAAAAAAu) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(first, second));
    return true;
  }
  if (nul == 0x55555555u) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8)));
    return true;
  }
#else
  (void)from, (void)to, (void)endMark;
#endif
  return false;
}

/// An open channel.
struct Channel {
  int number = 0;
  ChannelMode mode = ChannelMode::Input;
  std::string fullName;  ///< by which a second opening of the file is recognised
  /// Its identity recognises the file under any other name.
  std::unique_ptr<platform::OpenFile> file;
  std::unique_ptr<char[]> buffer;  ///< kHostBlock bytes
  std::size_t count = 0;           ///< Input: bytes read into the buffer; Output: bytes waiting
  std::size_t position = 0;        ///< Input: the next byte to deliver
  bool atEnd = false;              ///< Input: no byte will come any more
  bool truncatePending = true;     ///< Output: the file still has its old length
  bool endMark = true;             ///< Input: the end mark ends the data
  bool standardOutput = false;     ///< Output: the process's standard output
  const ByteActions* actions = &kActionsWithEndMark;
  BlockWatcher watcher;  ///< Input: sees each block read, if set
};

/// Reads the common line of UTF-16 text whole when it is short and lies in the
/// buffer, into `line` without its LF bytes, and returns true; else changes
/// nothing and returns false. Such a line begins with the NUL and the LF that
/// the line end before left behind, and ends at a CR within the next 32 bytes
/// with no other line-end byte before it; NUL bytes fill every second place
/// in front of the CR, so the line is the other bytes. A row of a table is
/// such a line, and for its few characters the general reader's steps would
/// cost more than the line itself. The line takes string space as the general
/// reader's line does, for the LF too.
bool ReadShortLine(Channel& open, ByteString& line, CallSite site) {
#if defined(__SSE2__)
  constexpr std::size_t kWindow = 32;
  // The NUL and LF, the window, and the byte after a CR at its end.
  if (open.count - open.position < 2 + kWindow + 1) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(open.buffer.get()) + open.position;
  if (data[0] != 0 || data[1] != kLf) return false;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 + 16));
  const uint32_t leaving =
      Bits(LeavingBytes(low, open.endMark)) | Bits(LeavingBytes(high, open.endMark)) << 16;
  if (leaving == 0) return false;
  // The first byte that leaves must be a CR, after at least one byte: a CR
  // right behind the LF stays in the line.
  const int end = __builtin_ctz(leaving);
  if (end == 0 || data[2 + end] != kCr) return false;
  const uint32_t inFront = (1u << end) - 1;
  const uint32_t nul = (NulBits(low) | NulBits(high) << 16) & inFront;
  if (nul != (0x55555555u & inFront)) return false;
  const std::size_t kept = static_cast<std::size_t>(end) / 2;
  // The characters are the high halves of the 16-bit lanes, packed as bytes.
  char* to = line.AssignInPlace(ByteString::Kept{kept}, ByteString::RemainderOf{kept + 1},
                                ByteString::Room{16}, site);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
  // An LF right after the CR goes with it.
  const std::size_t after = 2 + static_cast<std::size_t>(end) + 1;
  open.position += after + (data[after] == kLf ? 1 : 0);
  return true;
#else
  (void)open, (void)line, (void)site;
  return false;
#endif
}

/// The channel table, shared with the stop sequence.
std::array<std::unique_ptr<Channel>, kLastChannel + 1> Channels;

/// The table's place of a channel number already checked to be 1 to 255.
std::unique_ptr<Channel>& Slot(int number) { return Channels[static_cast<std::size_t>(number)]; }

/// The line being read, gathered before it becomes a string: one byte more
/// than the longest string, so a line that outgrows it is caught.
constexpr std::size_t kGatherSize = static_cast<std::size_t>(kMaxStringLength) + 1;
char Gathered[kGatherSize];

/// The error numbers a kind of host request gives for the conditions that are
/// not device failures; `other` is its rule for any failure not listed.
struct RequestErrors {
  uint16_t missingFile;
  uint16_t missingPath;
  uint16_t accessRefused;
  uint16_t diskFull;
  uint16_t noMemory;
  uint16_t noFreeHandle;
  uint16_t other;
};

constexpr RequestErrors kOpenInput{.missingFile = kFileNotFound,
                                   .missingPath = kPathNotFound,
                                   .accessRefused = kPathFileAccessError,
                                   .diskFull = kFileNotFound,
                                   .noMemory = kOutOfMemory,
                                   .noFreeHandle = kFileNotFound,
                                   .other = kFileNotFound};
// Opening for writing and creating: a full directory and a lack of handles
// are both "too many files".
constexpr RequestErrors kOpenOutput{.missingFile = kFileNotFound,
                                    .missingPath = kPathNotFound,
                                    .accessRefused = kPathFileAccessError,
                                    .diskFull = kTooManyFiles,
                                    .noMemory = kOutOfMemory,
                                    .noFreeHandle = kTooManyFiles,
                                    .other = kTooManyFiles};
// Reading, writing and closing an open file: every refusal but a full disk is
// an access error. Memory the host lacks for the file is the channel's
// memory, as when it is opened.
constexpr RequestErrors kTransfer{.missingFile = kPathFileAccessError,
                                  .missingPath = kPathFileAccessError,
                                  .accessRefused = kPathFileAccessError,
                                  .diskFull = kDiskFull,
                                  .noMemory = kOutOfMemory,
                                  .noFreeHandle = kPathFileAccessError,
                                  .other = kPathFileAccessError};
// Deleting: a read-only file is refused by the attribute check before the
// host is asked, so every refusal of the host is "not found".
constexpr RequestErrors kDelete{.missingFile = kFileNotFound,
                                .missingPath = kFileNotFound,
                                .accessRefused = kFileNotFound,
                                .diskFull = kFileNotFound,
                                .noMemory = kFileNotFound,
                                .noFreeHandle = kFileNotFound,
                                .other = kFileNotFound};

/// The error number of a failed request: a device failure by its own table,
/// any other condition by the request's.
uint16_t ErrorFor(HostCondition condition, const RequestErrors& errors) {
  if (const std::optional<uint16_t> device = DeviceFailureError(condition)) return *device;
  switch (condition) {
    case HostCondition::kMissingFile:
      return errors.missingFile;
    case HostCondition::kMissingPath:
      return errors.missingPath;
    case HostCondition::kAccessRefused:
      return errors.accessRefused;
    case HostCondition::kDiskFull:
      return errors.diskFull;
    case HostCondition::kNoMemory:
      return errors.noMemory;
    case HostCondition::kNoFreeHandle:
      return errors.noFreeHandle;
    default:
      return errors.other;
  }
}

// Raises the error of a failed host request. A stop signal that interrupted
// the request ends the program as a stop, not as an error.
[[noreturn]] void RaiseFor(HostCondition condition, const RequestErrors& errors, CallSite site) {
  StopIfSignalled();
  RaiseError(ErrorFor(condition, errors), site);
}

// RaiseFor for a name whose path failed: a missing directory is noted by
// its host path for the stop, the first of the path's that does not exist.
[[noreturn]] void RaiseForPath(HostCondition condition, const FullName& full,
                               const RequestErrors& errors, CallSite site) {
  if (condition == HostCondition::kMissingPath) {
    for (std::size_t length = 1; length < full.components.size(); ++length) {
      const std::vector<std::string> directory(
          full.components.begin(), full.components.begin() + static_cast<std::ptrdiff_t>(length));
      const platform::HostLocation where = platform::Files().Resolve(directory);
      if (where.condition == HostCondition::kOk && !where.exists()) {
        platform::NoteHostCause({platform::HostCause::kMissingDirectory, where.hostPath, ENOENT});
        break;
      }
    }
  }
  RaiseFor(condition, errors, site);
}

/// KYBD:, LPT1: and the like, in any letter case.
bool IsDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  const std::string head = platform::UpperCaseLetters(name.substr(0, 4));
  return std::find(kDeviceNames.begin(), kDeviceNames.end(), head) != kDeviceNames.end();
}

/// Whether a channel is open on this file: by its full name, or by its host
/// identity when another name (a link) reaches the same file. Nothing else
/// must write over a file that a channel reads.
bool IsFileOpen(const std::string& fullName, const platform::FileIdentity& identity) {
  return std::any_of(
      Channels.begin(), Channels.end(), [&](const std::unique_ptr<Channel>& channel) {
        return channel && (channel->fullName == fullName ||
                           (identity.inode != 0 && channel->file->Identity() == identity));
      });
}

/// The open channel `number`: error 52 for a closed one or a number out of range.
Channel& OpenedChannel(int number, CallSite site) {
  if (number < 1 || number > kLastChannel || !Slot(number)) RaiseError(kBadFileNameOrNumber, site);
  return *Slot(number);
}

/// Frees the channel; its host file is closed with it.
void FreeChannel(int number) { Slot(number).reset(); }

/// Opens an existing file for reading, or raises the error of the failure.
std::unique_ptr<platform::OpenFile> OpenInputFile(const FullName& full, CallSite site) {
  platform::FileSystem& files = platform::Files();
  const platform::HostLocation where = files.Resolve(full.components);
  if (where.condition != HostCondition::kOk) RaiseForPath(where.condition, full, kOpenInput, site);
  if (!where.exists()) RaiseFor(HostCondition::kMissingFile, kOpenInput, site);
  HostCondition failure = HostCondition::kOk;
  std::unique_ptr<platform::OpenFile> file =
      files.Open(where.hostPath, platform::Access::kRead, &failure);
  if (!file) {
    const bool directory = where.entry && where.entry->directory;
    platform::NoteHostCause({platform::HostCause::kUnreadableEntry, where.hostPath,
                             directory ? EISDIR : platform::ErrnoOfCondition(failure)});
    RaiseFor(failure, kOpenInput, site);
  }
  return file;
}

/// Opens a file for writing, creating it when it does not exist; the old
/// contents stay until the first block is written. A file open on a channel
/// under another name is refused before anything can change it.
std::unique_ptr<platform::OpenFile> OpenOutputFile(const FullName& full, CallSite site) {
  platform::FileSystem& files = platform::Files();
  const platform::HostLocation where = files.Resolve(full.components);
  if (where.condition != HostCondition::kOk) RaiseForPath(where.condition, full, kOpenOutput, site);
  if (where.entry && IsFileOpen(full.text, where.entry->identity))
    RaiseError(kFileAlreadyOpen, site);
  HostCondition failure = HostCondition::kMissingFile;
  std::unique_ptr<platform::OpenFile> file;
  if (where.exists()) file = files.Open(where.hostPath, platform::Access::kWrite, &failure);
  if (!file && failure == HostCondition::kMissingFile) {
    // Not there yet: created with no attributes, then opened like an old one.
    // A name that could not be found again once created is refused.
    const HostCondition created =
        where.creatable ? files.Create(where.hostPath) : HostCondition::kAccessRefused;
    if (created != HostCondition::kOk) RaiseFor(created, kOpenOutput, site);
    file = files.Open(where.hostPath, platform::Access::kWrite, &failure);
  }
  if (!file) RaiseFor(failure, kOpenOutput, site);
  return file;
}

// Reads the next block into the used-up buffer. A file that yields no byte
// ends the data.
bool ReadBlock(Channel& channel, CallSite site) {
  StopIfSignalled();
  std::size_t count = 0;
  const HostCondition read = channel.file->Read(channel.buffer.get(), kHostBlock, &count);
  if (read != HostCondition::kOk) RaiseFor(read, kTransfer, site);
  channel.count = count;
  channel.position = 0;
  if (count == 0) channel.atEnd = true;
  if (channel.watcher && count != 0) channel.watcher({channel.buffer.get(), count});
  return count != 0;
}

// Whether a byte can be read, reading the next block when the buffer is used
// up; the byte is then at the read position, and reading it is stepping past
// it. The first read that finds no byte, or the end mark, ends the data.
inline bool HasByte(Channel& channel, CallSite site) {
  if (channel.atEnd) return false;
  if (channel.position == channel.count && !ReadBlock(channel, site)) return false;
  if (channel.endMark && static_cast<unsigned char>(channel.buffer[channel.position]) == kEndMark) {
    channel.atEnd = true;
    return false;
  }
  return true;
}

// Writes the waiting bytes, cutting the file to length 0 first if that is
// still pending.
HostCondition WriteWaiting(Channel& channel) {
  if (channel.truncatePending) {
    const HostCondition cut = channel.file->Truncate();
    if (cut != HostCondition::kOk) return cut;
    channel.truncatePending = false;
  }
  const HostCondition written = channel.file->Write(channel.buffer.get(), channel.count);
  if (written == HostCondition::kOk) channel.count = 0;
  return written;
}

// Raises the error of a failed write. Standard output that has gone away
// (a closed pipe, whose signal is ignored) ends the program as that signal
// would, as it does for the screen's characters there.
[[noreturn]] void RaiseForWrite(bool standardOutput, HostCondition condition, int error,
                                CallSite site) {
  if (standardOutput && error == EPIPE) throw SignalStop{SIGPIPE};
  RaiseFor(condition, kTransfer, site);
}

// Stores bytes in the buffer; a full buffer is written when another byte
// comes. A block the disk cannot take closes the channel at once, and its
// remaining bytes are lost; a refused write leaves it open as it was.
void Store(Channel& channel, std::string_view bytes, CallSite site) {
  while (!bytes.empty()) {
    if (channel.count == kHostBlock) {
      const HostCondition written = WriteWaiting(channel);
      const int error = errno;
      const bool standardOutput = channel.standardOutput;
      if (written == HostCondition::kDiskFull) FreeChannel(channel.number);
      if (written != HostCondition::kOk) RaiseForWrite(standardOutput, written, error, site);
    }
    const std::size_t n = std::min(bytes.size(), kHostBlock - channel.count);
    std::memcpy(channel.buffer.get() + channel.count, bytes.data(), n);
    channel.count += n;
    bytes.remove_prefix(n);
  }
}

/// Who closes a channel: the program, or the stop sequence, which must come
/// to an end and so also gives up a channel whose positioning is refused.
enum class ClosedBy { Program, Stop };

// Closes an open channel. A failing last block or close frees it before the
// error; a refused positioning (63) leaves it open, except in the stop.
void CloseChannel(int number, ClosedBy closer, CallSite site) {
  Channel& channel = *Slot(number);
  if (channel.mode == ChannelMode::Output) {
    const HostCondition written = WriteWaiting(channel);
    if (written != HostCondition::kOk) {
      const int error = errno;
      const bool standardOutput = channel.standardOutput;
      FreeChannel(number);
      RaiseForWrite(standardOutput, written, error, site);
    }
    const HostCondition positioned = channel.file->SeekToEnd();
    if (positioned != HostCondition::kOk) {
      // A device failure abandons the close, which frees the channel; a
      // plain refusal leaves it open.
      const std::optional<uint16_t> device = DeviceFailureError(positioned);
      if (device || closer == ClosedBy::Stop) FreeChannel(number);
      StopIfSignalled();
      RaiseError(device.value_or(kBadRecordNumber), site);
    }
  }
  const HostCondition closed = channel.file->Close();
  FreeChannel(number);
  if (closed != HostCondition::kOk) RaiseFor(closed, kTransfer, site);
}

// Closes every open channel, from the lowest number up.
void CloseEveryChannel(ClosedBy closer, CallSite site) {
  for (int number = 1; number <= kLastChannel; ++number) {
    if (Slot(number)) CloseChannel(number, closer, site);
  }
}

/// A name in the 11 places of a directory entry, 8 for the base and 3 for the
/// extension, padded with blanks; a `*` fills the rest of its part with `?`.
using Places = std::array<char, 11>;

/// Puts one part of a name into its `width` places.
void FillPlaces(char* places, std::size_t width, std::string_view part) {
  for (std::size_t i = 0; i < part.size() && i < width; ++i) {
    if (part[i] == '*') {
      std::fill(places + i, places + width, '?');
      return;
    }
    places[i] = part[i];
  }
}

Places PlacesOf(std::string_view name) {
  Places places;
  places.fill(' ');
  const std::size_t dot = name.find('.');
  FillPlaces(places.data(), 8, name.substr(0, dot));
  if (dot != std::string_view::npos) FillPlaces(places.data() + 8, 3, name.substr(dot + 1));
  return places;
}

/// The DOS name that fills the places of a pattern without `?`: each part
/// without its padding blanks ("AB      TXT" is AB.TXT).
std::string NameOfPlaces(const Places& places) {
  const auto trimmed = [&](std::size_t from, std::size_t width) {
    std::string_view part(places.data() + from, width);
    return part.substr(0, part.find_last_not_of(' ') + 1);
  };
  std::string name(trimmed(0, 8));
  const std::string_view extension = trimmed(8, 3);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

// A `?` takes any character, the padding blank of a short name included, so
// "A?.TXT" matches A.TXT as well as AB.TXT.
bool MatchesPattern(const Places& pattern, std::string_view dosName) {
  const Places name = PlacesOf(dosName);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

/// Makes `file` the open channel `number` in `mode`; error 7 when there is no
/// memory for it. `fullName` is the drive's name of the file, if it has one.
Channel& InstallChannel(int number, ChannelMode mode, EndMark endMark,
                        std::unique_ptr<platform::OpenFile> file, const std::string& fullName,
                        CallSite site) {
  std::unique_ptr<Channel> opened;
  try {
    opened = std::make_unique<Channel>();
    opened->buffer = std::make_unique_for_overwrite<char[]>(kHostBlock);
    opened->fullName = fullName;
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfMemory, site);
  }
  opened->number = number;
  opened->mode = mode;
  opened->file = std::move(file);
  opened->endMark = endMark == EndMark::Honoured;
  opened->actions = opened->endMark ? &kActionsWithEndMark : &kActionsWithoutEndMark;
  Slot(number) = std::move(opened);
  return *Slot(number);
}

}  // namespace

void OpenChannel(const ByteString& name, int channel, ChannelMode mode, EndMark endMark,
                 CallSite site) {
  if (name.Empty()) RaiseError(kBadFileNameOrNumber, site);
  // A device name is not held to the file-name rules: its colon would refuse it.
  const bool device = IsDeviceName(name.View());
  FullName full;
  if (!device) {
    full = MakeFullName(name.View(), false);
    if (full.error != 0) RaiseError(full.error, site);
  }
  if (channel < 1 || channel > kLastChannel) RaiseError(kBadFileNameOrNumber, site);
  if (Slot(channel)) RaiseError(kFileAlreadyOpen, site);
  if (device) RaiseError(kDeviceUnavailable, site);
  if (mode == ChannelMode::Output && IsFileOpen(full.text, {})) RaiseError(kFileAlreadyOpen, site);

  std::unique_ptr<platform::OpenFile> file =
      mode == ChannelMode::Input ? OpenInputFile(full, site) : OpenOutputFile(full, site);
  InstallChannel(channel, mode, endMark, std::move(file), full.text, site);
}

void OpenHostChannel(const std::string& hostPath, int channel, ChannelMode mode, EndMark endMark,
                     CallSite site) {
  if (channel < 1 || channel > kLastChannel) RaiseError(kBadFileNameOrNumber, site);
  if (Slot(channel)) RaiseError(kFileAlreadyOpen, site);
  HostCondition failure = HostCondition::kOk;
  std::unique_ptr<platform::OpenFile> file;
  if (hostPath.empty()) {
    file = platform::OpenStandardStream(mode == ChannelMode::Input ? 0 : 1, &failure);
  } else if (mode == ChannelMode::Input) {
    file = platform::OpenHostFileForReading(hostPath, &failure);
  } else {
    failure = HostCondition::kAccessRefused;  // only standard output is written
  }
  if (!file) RaiseFor(failure, mode == ChannelMode::Input ? kOpenInput : kOpenOutput, site);
  // Read while it is written to, the file would grow without end.
  const platform::FileIdentity& identity = file->Identity();
  if (!hostPath.empty() && identity.inode != 0 &&
      std::any_of(Channels.begin(), Channels.end(), [&](const std::unique_ptr<Channel>& open) {
        return open && open->file->Identity() == identity;
      }))
    RaiseError(kFileAlreadyOpen, site);
  Channel& opened = InstallChannel(channel, mode, endMark, std::move(file), {}, site);
  opened.standardOutput = hostPath.empty() && mode == ChannelMode::Output;
  // A standard stream is never cut.
  opened.truncatePending = !hostPath.empty();
}

void WatchBlocks(int channel, BlockWatcher watcher, CallSite site) {
  Channel& open = OpenedChannel(channel, site);
  if (open.mode == ChannelMode::Output) RaiseError(kBadFileMode, site);
  open.watcher = std::move(watcher);
}

bool AtEnd(int channel, CallSite site) {
  Channel& open = OpenedChannel(channel, site);
  if (open.mode == ChannelMode::Output) RaiseError(kBadFileMode, site);
  return !HasByte(open, site);
}

ByteString ReadLine(int channel, CallSite site) {
  ByteString line;
  ReadLineInto(channel, line, LineFeeds::Kept, site);
  return line;
}

namespace {

// Reads any line of an Input channel that has a byte waiting, by the line
// rules. Kept out of line, so that a short line read by ReadShortLine pays
// nothing for the registers this saves.
[[gnu::noinline]] void ReadAnyLine(Channel& open, ByteString& line, LineFeeds lineFeeds,
                                   CallSite site) {
  const bool keepLineFeeds = lineFeeds == LineFeeds::Kept;
  std::size_t gathered = 0;  // bytes in the gather place
  std::size_t removed = 0;   // LF bytes of the line left out of it
  // The line as read is gathered up to one byte more than the longest string,
  // which only a line that outgrows it reaches: making it the line then
  // raises error 5 before the rest is read. Error 14 when the string space
  // cannot hold the line as read.
  const auto makeLine = [&] {
    line.AssignRemainder(std::string_view(Gathered, gathered), gathered + removed, site);
  };
  // Inline: nearly every line of UTF-16 text keeps a byte this way.
  const auto keep = [&](unsigned char byte) __attribute__((always_inline)) {
    if (gathered + removed == kGatherSize) makeLine();
    if (byte == kLf && !keepLineFeeds) {
      ++removed;
    } else {
      Gathered[gathered++] = static_cast<char>(byte);
    }
  };

  // A line of UTF-16 text begins with the NUL and the LF left behind by the
  // CR that ended the line before; such an LF, with neither LF nor CR behind
  // it, is taken at once.
  if (const auto* next = reinterpret_cast<const unsigned char*>(open.buffer.get()) + open.position;
      open.position + 3 <= open.count && next[0] == 0 && next[1] == kLf && next[2] != kLf &&
      next[2] != kCr) {
    keep(kLf);
    open.position += 2;
  }
  while (HasByte(open, site)) {
    const auto* data = reinterpret_cast<const unsigned char*>(open.buffer.get());
    const uint8_t* actions = open.actions->data();
    std::size_t i = open.position;
    // Each byte scanned adds at most one to the line as read, so the store
    // cannot overflow. Every byte is stored; a dropped one is overwritten by
    // the next.
    const std::size_t stop = std::min(open.count, i + (kGatherSize - gathered - removed));
    bool ended = false;
    while (i < stop) {
      // Blocks of 16, and behind a whole one runs of 32, in one step where
      // they allow it, else byte by byte up to the next block, until a byte
      // leaves the fast path.
      bool leave = false;
      if (i + 16 <= stop) {
        const int n = GatherBlock(data + i, Gathered + gathered, open.endMark, gathered);
        if (n == 16) {
          for (i += 16; i + 32 <= stop && GatherRun(data + i, Gathered + gathered, open.endMark);
               i += 32) {
            gathered += 16;
          }
          continue;
        }
        if (n >= 0) {
          i += static_cast<std::size_t>(n);
          leave = true;
        }
      }
      if (!leave) {
        for (const std::size_t end = std::min(stop, i + 16); i < end && !leave;) {
          const unsigned char byte = data[i];
          const uint8_t action = actions[byte];
          leave = action == kLeave;
          if (!leave) {
            Gathered[gathered] = static_cast<char>(byte);
            gathered += action;
            ++i;
          }
        }
        if (!leave) continue;
      }
      // A byte that leaves the fast path.
      const unsigned char byte = data[i];
      if (byte == kCr) {
        // The line ends; an LF right after it goes with it, any other byte stays.
        ++i;
        open.position = i;
        if (i < open.count) {
          if (data[i] == kLf) ++open.position;
        } else if (HasByte(open, site) &&
                   static_cast<unsigned char>(open.buffer[open.position]) == kLf) {
          ++open.position;
        }
        ended = true;
        break;
      }
      if (byte == kLf && i + 1 < stop && data[i + 1] != kLf && data[i + 1] != kCr) {
        // The common LF: no LF or CR right behind it.
        keep(kLf);
        ++i;
        continue;
      }
      // An LF run, or an LF at the end of what is scanned: the LF bytes and
      // the one CR that follow it directly stay in the line. Else the end
      // mark: the next HasByte ends the line and the data.
      open.position = i;
      if (byte == kLf) {
        keep(kLf);
        ++open.position;
        while (HasByte(open, site)) {
          const auto next = static_cast<unsigned char>(open.buffer[open.position]);
          if (next != kLf && next != kCr) break;
          keep(next);
          ++open.position;
          if (next == kCr) break;
        }
      }
      break;
    }
    if (ended) break;
    if (i == stop) {
      open.position = i;
      if (gathered + removed == kGatherSize) makeLine();
    }
  }
  makeLine();
}

}  // namespace

void ReadLineInto(int channel, ByteString& line, LineFeeds lineFeeds, CallSite site) {
  Channel& open = OpenedChannel(channel, site);
  if (open.mode == ChannelMode::Output) RaiseError(kInputPastEnd, site);
  if (!HasByte(open, site)) RaiseError(kInputPastEnd, site);
  if (lineFeeds == LineFeeds::Removed && ReadShortLine(open, line, site)) return;
  ReadAnyLine(open, line, lineFeeds, site);
}

void WriteLine(int channel, const ByteString& line, CallSite site) {
  Channel& open = OpenedChannel(channel, site);
  if (open.mode == ChannelMode::Input) RaiseError(kBadFileMode, site);
  // A stop asked for is taken before a line that reaches the host, so a
  // stopped program never leaves half a line behind.
  const std::size_t size = static_cast<std::size_t>(line.Size());
  if (open.count + size + kLineEnd.size() > kHostBlock) {
    StopIfSignalled();
    Store(open, line.View(), site);
    Store(open, kLineEnd, site);
    return;
  }
  // The common line fits in the buffer with its line end.
  char* end = open.buffer.get() + open.count;
  MoveBytes(end, line.View().data(), size);
  std::memcpy(end + size, kLineEnd.data(), kLineEnd.size());
  open.count += size + kLineEnd.size();
}

void CloseChannels(std::initializer_list<int> channels, CallSite site) {
  if (channels.size() == 0) {
    CloseEveryChannel(ClosedBy::Program, site);
    return;
  }
  for (auto it = std::rbegin(channels); it != std::rend(channels); ++it) {
    if (*it >= 1 && *it <= kLastChannel && Slot(*it)) CloseChannel(*it, ClosedBy::Program, site);
  }
}

void DeleteFile(const ByteString& name, CallSite site) {
  const FullName full = MakeFullName(name.View(), true);
  if (full.error != 0) RaiseError(full.error, site);
  if (full.components.empty()) RaiseError(kFileNotFound, site);  // the root is no file

  platform::FileSystem& files = platform::Files();
  const std::string prefix = full.text.substr(0, full.text.rfind('\\') + 1);
  // Deletes one matching entry of `hostDirectory` by the rules.
  const auto deleteEntry = [&](const std::string& hostDirectory, const platform::DosEntry& entry) {
    if (IsFileOpen(prefix + entry.dosName, entry.identity)) RaiseError(kFileAlreadyOpen, site);
    // Checked here, so a read-only file is kept when the host would let its
    // super-user delete it.
    if (entry.readOnly) RaiseError(kPathFileAccessError, site);
    const HostCondition deleted = files.Delete(hostDirectory, entry.hostName);
    if (deleted != HostCondition::kOk) RaiseFor(deleted, kDelete, site);
  };

  const Places pattern = PlacesOf(full.components.back());
  if (std::find(pattern.begin(), pattern.end(), '?') == pattern.end()) {
    // Without a wildcard only the one DOS name of the pattern's places can
    // match, so it is looked up alone instead of going through the directory.
    std::vector<std::string> components = full.components;
    components.back() = NameOfPlaces(pattern);
    const platform::HostLocation where = files.Resolve(components);
    if (where.condition != HostCondition::kOk) RaiseFor(where.condition, kDelete, site);
    if (!where.entry || where.entry->hidden || where.entry->directory)
      RaiseError(kFileNotFound, site);
    deleteEntry(platform::HostDirectoryOf(where.hostPath), *where.entry);
    return;
  }

  const std::vector<std::string> directory(full.components.begin(), full.components.end() - 1);
  const platform::HostLocation where = files.Resolve(directory);
  if (where.condition != HostCondition::kOk) RaiseFor(where.condition, kDelete, site);
  if (!where.entry || !where.entry->directory) RaiseError(kFileNotFound, site);
  bool matched = false;
  const auto select = [&](std::string_view dosName, bool hidden) {
    return !hidden && MatchesPattern(pattern, dosName);
  };
  const auto visit = [&](const platform::DosEntry& entry) {
    if (entry.directory) return true;
    matched = true;
    deleteEntry(where.hostPath, entry);
    return true;
  };
  HostCondition failure = HostCondition::kOk;
  if (!files.Visit(where.hostPath, select, visit, &failure)) RaiseFor(failure, kDelete, site);
  if (!matched) RaiseError(kFileNotFound, site);
}

void CloseChannelsForStop() { CloseEveryChannel(ClosedBy::Stop, "stop: close every channel"); }

}  // namespace kal
