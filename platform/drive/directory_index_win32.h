#pragma once
// What the Windows drive tells the directory index beyond directory_index.h.

#include <string>

namespace kal::platform {

/// This process created its own new file `fromName` in the host directory
/// that the path `directory` named and moved it over `toName` there (an
/// output replaced as a whole). As NoteCreated, the note is kept only where
/// the host's word of both changes comes from that directory.
void NoteMovedOver(const std::string& directory, const std::string& fromName,
                   const std::string& toName);

}  // namespace kal::platform
