#pragma once
// The host leaf's Windows side, for the Windows files of the rooms above it:
// host paths between UTF-8 and the wide names of the Win32 calls, the
// standard streams' handles, the condition of a Windows error code, file
// identity from an open handle.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/host/host.h"

namespace kal::platform {

/// UTF-8 as the UTF-16 of the wide calls (a byte that is no UTF-8 as U+FFFD;
/// the three bytes of a lone surrogate as that surrogate).
std::wstring WideOf(std::string_view utf8);
/// UTF-16 from a wide call as UTF-8, a lone surrogate as its own three bytes,
/// so that WideOf gives back the very name.
std::string Utf8Of(std::wstring_view wide);

/// The host's reason for the Windows error code `error`, in the user's language.
std::string WindowsReason(DWORD error);

/// The standard handle (for GetStdHandle) of `stream`.
DWORD StandardHandleOf(StandardStream stream);

/// The condition of a Windows error code; `lastComponent` as for errno.
HostCondition ConditionOfWindowsError(DWORD error, bool lastComponent);

/// Whether `path` is a full path that the file system takes as it is: one
/// with the prefix `\\?\` (or a device's `\\.\`).
bool IsFullHostPath(std::string_view path);

/// `path` as a full `\\?\` path, so that no name in it is normalised (a
/// trailing blank or dot stays), taken for a device (CON.TXT) or cut at 260
/// characters: a full one as it is, any other made full once as Windows reads
/// a path a user types (GetFullPathNameW: relative to the current directory,
/// `/` as `\`) and prefixed (`\\?\UNC\` for a share). Drive paths are full
/// from the root on; JoinHostPath keeps them so.
std::string FullHostPath(const std::string& path);

/// The identity of the open file `handle`: the volume serial number and the
/// 128-bit file id (FILE_ID_INFO) where the volume gives it, else the 64-bit
/// file index; false when the host cannot tell.
bool IdentityOfHandle(HANDLE handle, FileIdentity* identity);

/// The console screen buffer that the program draws into, for a child that
/// shares the console: set by the terminal while it is open, otherwise
/// INVALID_HANDLE_VALUE.
void SetSharedScreenBuffer(HANDLE buffer);
HANDLE SharedScreenBuffer();

/// Says that someone else (a child) wrote into the shared screen buffer, so
/// that the terminal's next draw paints every cell and sets the cursor anew;
/// the count of such notes so far.
void NoteSharedScreenWritten();
unsigned SharedScreenWrites();

}  // namespace kal::platform
