#pragma once
// What the drive's POSIX side tells the directory index of its own steps,
// so that the changes taken for one lookup can stand for the next one
// (directory_index_posix.cpp, "When the changes taken stand for the next
// lookup").

#include <cstdint>
#include <string>

namespace kal::platform {

/// The regular file `hostPath` was opened for reading, without a wait.
void NoteOpenedForReading(const std::string& hostPath);

/// The drive did anything else than look up a path or open an input at once:
/// the next lookup takes the changes afresh.
void NoteOtherDriveStep();

/// How many times this process has taken the changes afresh (for tests).
uint64_t DirectoryChangeTakes();

}  // namespace kal::platform
