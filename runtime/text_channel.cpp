#include "runtime/text_channel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive/drive.h"
#include "platform/drive/drive_host.h"
#include "platform/drive/file_system.h"
#include "platform/drive/output_folder.h"
#include "platform/host/host_cause.h"
#include "platform/host/host_console.h"
#include "runtime/byte_copy.h"
#include "runtime/channel.h"
#include "runtime/control_codes.h"
#include "runtime/device_failure.h"
#include "runtime/dos_pattern.h"
#include "runtime/file_name.h"
#include "runtime/request_errors.h"
#include "runtime/runtime_error.h"
#include "runtime/signal_stop.h"

namespace kal {

std::array<std::unique_ptr<Channel>, kLastChannel + 1> Channels;

namespace {

using platform::HostCondition;

/// Where the channels' files are.
platform::FileSystem* Files = &platform::HostFileSystem();

/// The table's place of a channel number already checked to be 1 to 255.
std::unique_ptr<Channel>& Slot(int number) { return Channels[static_cast<std::size_t>(number)]; }

/// The failed writes so far.
uint64_t WriteFailures = 0;

/// Whether a channel has the file `identity` open, under whatever name.
bool IsHostFileOpen(const platform::FileIdentity& identity) {
  return identity.inode != 0 &&
         std::any_of(Channels.begin(), Channels.end(), [&](const std::unique_ptr<Channel>& open) {
           return open && open->file->Identity() == identity;
         });
}

/// Whether a channel is open on this file: by its full name, or by its host
/// identity when another name (a link) reaches the same file. Nothing else
/// must write over a file that a channel reads.
bool IsFileOpen(const std::string& fullName, const platform::FileIdentity& identity) {
  return std::any_of(Channels.begin(), Channels.end(),
                     [&](const std::unique_ptr<Channel>& channel) {
                       return channel && channel->fullName == fullName;
                     }) ||
         IsHostFileOpen(identity);
}

/// Frees the channel; its host file is closed with it.
void FreeChannel(int number) { Slot(number).reset(); }

/// Opens an existing file for reading, or raises the error of the failure;
/// sets *hostName to the entry's own name on the host. The entry's names
/// are enough: the open itself tells what it opened.
std::unique_ptr<platform::OpenFile> OpenInputFile(const DosPath& path, std::string* hostName,
                                                  CallSite site) {
  const platform::HostLocation where = Files->Resolve(path, platform::EntryFacts::kNames);
  if (where.condition != HostCondition::kOk) RaiseForPath(where, FileRequest::kOpenInput, site);
  if (!where.entry) RaiseFor(HostCondition::kMissingFile, FileRequest::kOpenInput, site);
  *hostName = where.entry->hostName;
  platform::HostFailure failure;
  std::unique_ptr<platform::OpenFile> file =
      Files->Open(where.hostPath, platform::Access::kRead, &failure);
  if (!file) {
    platform::NoteHostCause({platform::HostCause::kUnreadableEntry, where.hostPath,
                             platform::HostCause::kNoReason, failure.code});
    RaiseFor(failure.condition, FileRequest::kOpenInput, site);
  }
  return file;
}

/// Opens the file at `hostPath` for writing: when it `exists`, by the
/// drive's output rules; when it is missing and `creatable`, created with no
/// attributes and kept open, so nothing else can come under the name between
/// the two. A file that turns out open on a channel is refused before a byte
/// is written.
std::unique_ptr<platform::OpenFile> OpenForWriting(const std::string& hostPath, bool exists,
                                                   bool creatable, CallSite site) {
  platform::HostFailure failure{HostCondition::kMissingFile};
  std::unique_ptr<platform::OpenFile> file;
  if (exists) file = Files->Open(hostPath, platform::Access::kWrite, &failure);
  if (!file && failure.condition == HostCondition::kMissingFile) {
    if (creatable) {
      file = Files->Open(hostPath, platform::Access::kCreate, &failure);
    } else {
      failure = {HostCondition::kAccessRefused};
    }
  }
  if (!file) RaiseFor(failure.condition, FileRequest::kOpenOutput, site);
  // The name may lead to another file by now than the one looked at: the
  // file opened decides. A file just made is no channel's.
  if (exists && IsHostFileOpen(file->Identity())) {
    file->Close();
    RaiseError(kFileAlreadyOpen, site);
  }
  return file;
}

/// Opens a file for writing, creating it when it does not exist; the old
/// contents stay until the first block is written. The caller has refused
/// the name of a channel already; a file open on a channel under another
/// name is refused here, by the identity the lookup found, before anything
/// can change it.
std::unique_ptr<platform::OpenFile> OpenOutputFile(const DosPath& path, CallSite site) {
  const platform::HostLocation where = Files->Resolve(path, platform::EntryFacts::kAttributes);
  if (where.condition != HostCondition::kOk) RaiseForPath(where, FileRequest::kOpenOutput, site);
  if (where.entry && IsHostFileOpen(where.entry->identity)) RaiseError(kFileAlreadyOpen, site);
  return OpenForWriting(where.hostPath, where.exists(), where.creatable, site);
}

/// Opens the host file `hostPath` for writing by the rules of OpenOutputFile.
std::unique_ptr<platform::OpenFile> OpenHostOutputFile(const std::string& hostPath, CallSite site) {
  const platform::FileIdentity named = platform::IdentityOfHostPath(hostPath);
  if (IsHostFileOpen(named)) RaiseError(kFileAlreadyOpen, site);
  return OpenForWriting(hostPath, named.inode != 0, true, site);
}

// Writes the waiting bytes, cutting the file to length 0 first if that is
// still pending.
platform::HostFailure WriteWaiting(Channel& channel) {
  if (channel.truncatePending) {
    const HostCondition cut = channel.file->Truncate();
    if (cut != HostCondition::kOk) return {cut};
    channel.truncatePending = false;
  }
  const platform::HostFailure written = channel.file->Write(channel.buffer.get(), channel.count);
  if (written.condition == HostCondition::kOk) channel.count = 0;
  return written;
}

// Raises the error of a failed write. Standard output that has gone away
// (a closed pipe, whose signal is ignored) ends the program as that signal
// would, as it does for the screen's characters there.
[[noreturn]] void RaiseForWrite(bool standardOutput, const platform::HostFailure& failure,
                                CallSite site) {
  ++WriteFailures;
  if (standardOutput && platform::IsClosedPipe(failure))
    throw SignalStop{platform::kBrokenPipeSignal};
  RaiseFor(failure.condition, FileRequest::kTransfer, site);
}

// Stores bytes in the buffer; a full buffer is written when another byte
// comes. A block the disk cannot take closes the channel at once, and its
// remaining bytes are lost; a refused write leaves it open as it was.
void Store(Channel& channel, std::string_view bytes, CallSite site) {
  while (!bytes.empty()) {
    if (channel.count == kHostBlock) {
      const platform::HostFailure written = WriteWaiting(channel);
      const bool standardOutput = channel.standardOutput;
      if (written.condition == HostCondition::kDiskFull) FreeChannel(channel.number);
      if (written.condition != HostCondition::kOk) RaiseForWrite(standardOutput, written, site);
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
    const platform::HostFailure written = WriteWaiting(channel);
    if (written.condition != HostCondition::kOk) {
      const bool standardOutput = channel.standardOutput;
      FreeChannel(number);
      RaiseForWrite(standardOutput, written, site);
    }
    const HostCondition positioned = channel.file->SeekToEnd();
    if (positioned != HostCondition::kOk) {
      // A device failure abandons the close, which frees the channel; a
      // plain refusal leaves it open.
      const std::optional<uint16_t> device = DeviceFailureError(positioned);
      ++WriteFailures;
      if (device || closer == ClosedBy::Stop) FreeChannel(number);
      StopIfSignalled();
      RaiseError(device.value_or(kBadRecordNumber), site);
    }
  }
  const HostCondition closed = channel.file->Close();
  if (closed != HostCondition::kOk && channel.mode == ChannelMode::Output) ++WriteFailures;
  FreeChannel(number);
  if (closed != HostCondition::kOk) RaiseFor(closed, FileRequest::kTransfer, site);
}

// Closes every open channel, from the lowest number up.
void CloseEveryChannel(ClosedBy closer, CallSite site) {
  for (int number = 1; number <= kLastChannel; ++number) {
    if (Slot(number)) CloseChannel(number, closer, site);
  }
}

/// Makes `file` the open channel `number` in `mode`; error 7 when there is no
/// memory for it. `fullName` is the drive's name of the file, if it has one.
Channel& InstallChannel(int number, ChannelMode mode, EndMark endMark,
                        std::unique_ptr<platform::OpenFile> file, std::string fullName,
                        CallSite site) {
  std::unique_ptr<Channel> opened;
  try {
    opened = std::make_unique<Channel>();
    opened->buffer = std::make_unique_for_overwrite<char[]>(kHostBlock + kBufferSlack);
    opened->fullName = std::move(fullName);
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfMemory, site);
  }
  opened->number = number;
  opened->mode = mode;
  opened->file = std::move(file);
  opened->endMark = endMark == EndMark::Honoured;
  Slot(number) = std::move(opened);
  return *Slot(number);
}

}  // namespace

void RaiseChannelMisuse(const Channel* open, ErrorNumber wrongModeError, CallSite site) {
  RaiseError(open == nullptr ? kBadFileNameOrNumber : wrongModeError, site);
}

void OpenChannel(const ByteString& name, int channel, ChannelMode mode, EndMark endMark,
                 CallSite site) {
  if (name.Empty()) RaiseError(kBadFileNameOrNumber, site);
  DosPath path = MakeDosPath(name.View(), NameUse::kChannel);
  if (path.Refused()) RaiseError(RefusalError(path), site);
  if (channel < 1 || channel > kLastChannel) RaiseError(kBadFileNameOrNumber, site);
  if (Slot(channel)) RaiseError(kFileAlreadyOpen, site);
  if (path.target == PathTarget::kDevice) RaiseError(kDeviceUnavailable, site);
  if (mode == ChannelMode::Output && IsFileOpen(path.text, {})) RaiseError(kFileAlreadyOpen, site);

  std::string hostName;
  std::unique_ptr<platform::OpenFile> file = mode == ChannelMode::Input
                                                 ? OpenInputFile(path, &hostName, site)
                                                 : OpenOutputFile(path, site);
  InstallChannel(channel, mode, endMark, std::move(file), std::move(path.text), site).hostName =
      std::move(hostName);
}

std::string ChannelHostName(int channel) {
  if (channel < 1 || channel > kLastChannel || !Slot(channel)) return {};
  return Slot(channel)->hostName;
}

void OpenHostChannel(const std::string& hostPath, int channel, ChannelMode mode, EndMark endMark,
                     CallSite site) {
  if (channel < 1 || channel > kLastChannel) RaiseError(kBadFileNameOrNumber, site);
  if (Slot(channel)) RaiseError(kFileAlreadyOpen, site);
  platform::HostFailure failure;
  std::unique_ptr<platform::OpenFile> file;
  if (hostPath.empty()) {
    file =
        platform::OpenStandardStream(mode == ChannelMode::Input ? platform::StandardStream::kInput
                                                                : platform::StandardStream::kOutput,
                                     &failure.condition);
  } else if (mode == ChannelMode::Input) {
    file = platform::OpenHostFileForReading(hostPath, &failure);
  } else {
    file = OpenHostOutputFile(hostPath, site);
  }
  if (!file)
    RaiseFor(failure.condition,
             mode == ChannelMode::Input ? FileRequest::kOpenInput : FileRequest::kOpenOutput, site);
  // An input that is the file an open channel writes, by whatever name or as
  // standard input, would grow without end or lose what is still to be read.
  // A terminal, pipe or device that is both standard input and standard
  // output keeps nothing, so reading it is no harm.
  const platform::FileIdentity& identity = file->Identity();
  if (mode == ChannelMode::Input && identity.inode != 0 &&
      std::any_of(Channels.begin(), Channels.end(), [&](const std::unique_ptr<Channel>& open) {
        return open && open->mode == ChannelMode::Output && open->file->Identity() == identity &&
               (!open->standardOutput || platform::StandardOutputIsStoredFile());
      }))
    RaiseError(kFileAlreadyOpen, site);
  Channel& opened = InstallChannel(channel, mode, endMark, std::move(file), {}, site);
  opened.standardOutput = hostPath.empty() && mode == ChannelMode::Output;
  // A standard stream is never cut.
  opened.truncatePending = !hostPath.empty();
}

uint64_t SkipToLineEnd(int channel, CallSite site) {
  uint64_t count = 0;
  try {
    Channel& open = ChannelFor(channel, ChannelMode::Input, kBadFileMode, site);
    while (BufferNextByte(open, site)) {
      const char* from = open.buffer.get() + open.position;
      const std::size_t waiting = open.count - open.position;
      const auto* cr = static_cast<const char*>(std::memchr(from, kCr, waiting));
      const std::size_t passed = cr != nullptr ? static_cast<std::size_t>(cr - from) : waiting;
      count += passed - static_cast<std::size_t>(std::count(from, from + passed, '\0'));
      open.position += passed;
      if (cr != nullptr) break;
    }
  } catch (const RunTimeError&) {
  }
  return count;
}

uint64_t FailedWrites() { return WriteFailures; }

bool IsHostDirectoryPath(const std::string& hostPath) {
  return platform::IsHostDirectory(hostPath);
}

void WatchBlocks(int channel, BlockWatcher watcher, CallSite site) {
  ChannelFor(channel, ChannelMode::Input, kBadFileMode, site).watcher = std::move(watcher);
}

ByteString ReadLine(int channel, CallSite site) {
  ByteString line;
  ReadLineInto(channel, line, LineFeeds::Kept, site);
  return line;
}

std::string_view ReadBytes(int channel, CallSite site) {
  Channel& open = ChannelFor(channel, ChannelMode::Input, kBadFileMode, site);
  if (!BufferNextByte(open, site)) return {};
  const char* from = open.buffer.get() + open.position;
  std::size_t size = open.count - open.position;
  if (open.endMark) {
    if (const void* mark = std::memchr(from, kEndMark, size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(mark) - from);
      open.atEnd = true;
    }
  }
  open.position += size;
  return {from, size};
}

void WriteBytes(int channel, std::string_view bytes, CallSite site) {
  Store(ChannelFor(channel, ChannelMode::Output, kBadFileMode, site), bytes, site);
}

void StoreLine(Channel& open, std::string_view line, CallSite site) {
  // A stop asked for is taken before a line that reaches the host, so a
  // stopped program never leaves half a line behind.
  StopIfSignalled();
  Store(open, line, site);
  Store(open, kCrLf, site);
}

void UseChannelFiles(platform::FileSystem& files) { Files = &files; }

platform::FileSystem& ChannelFiles() { return *Files; }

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
  const DosPath path = MakeDosPath(name.View(), NameUse::kPattern);
  if (path.Refused()) RaiseError(RefusalError(path), site);
  if (path.target == PathTarget::kRoot) RaiseError(kFileNotFound, site);  // the root is no file

  platform::FileSystem& files = *Files;
  const std::string prefix = path.text.substr(0, path.text.rfind('\\') + 1);
  // Deletes one matching entry of `hostDirectory` by the rules.
  const auto deleteEntry = [&](const std::string& hostDirectory, const platform::DosEntry& entry) {
    if (IsFileOpen(prefix + entry.dosName, entry.identity)) RaiseError(kFileAlreadyOpen, site);
    // Checked here, so a read-only file is kept when the host would let its
    // super-user delete it.
    if (entry.readOnly) RaiseError(kPathFileAccessError, site);
    const HostCondition deleted = files.Delete(hostDirectory, entry.hostName);
    if (deleted != HostCondition::kOk) RaiseFor(deleted, FileRequest::kDelete, site);
  };

  const NamePlaces pattern = PlacesOf(path.components.back());
  // Without a wildcard only the one DOS name of the pattern's places can
  // match, so it is looked up alone instead of going through the directory;
  // with one, the directory that holds the matches is looked up.
  DosPath looked = path;
  if (path.target == PathTarget::kEntry) {
    looked.components.back() = NameOfPlaces(pattern);
  } else {
    looked = ParentOf(path);
  }
  const platform::HostLocation where = files.Resolve(looked, platform::EntryFacts::kAttributes);
  if (where.condition != HostCondition::kOk) RaiseFor(where.condition, FileRequest::kDelete, site);
  if (path.target == PathTarget::kEntry) {
    if (!where.entry || where.entry->hidden || where.entry->directory)
      RaiseError(kFileNotFound, site);
    deleteEntry(platform::HostDirectoryOf(where.hostPath), *where.entry);
    return;
  }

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
  if (!files.Visit(where.hostPath, select, visit, &failure))
    RaiseFor(failure, FileRequest::kDelete, site);
  if (!matched) RaiseError(kFileNotFound, site);
}

void CloseChannelsForStop() { CloseEveryChannel(ClosedBy::Stop, "stop: close every channel"); }

}  // namespace kal
