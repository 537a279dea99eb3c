#pragma once
// The channels on a file system that a test gives them, for as long as the
// test's scope lasts; then on the host's again.

#include "platform/drive/file_system.h"
#include "runtime/text_channel.h"

namespace kal::testing {

class ChannelFilesScope {
 public:
  explicit ChannelFilesScope(platform::FileSystem& files) { UseChannelFiles(files); }
  ChannelFilesScope(const ChannelFilesScope&) = delete;
  ChannelFilesScope& operator=(const ChannelFilesScope&) = delete;
  ~ChannelFilesScope() { UseChannelFiles(platform::HostFileSystem()); }
};

}  // namespace kal::testing
