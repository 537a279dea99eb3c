// The programs beside this test (kalmiron.exe and kalmiron-command.exe, as
// the build leaves them) carry a version resource that names the product,
// its version and what the program is, and a manifest that asks for no
// elevation, names Windows 10 and later and is aware of long paths.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/host/host.h"
#include "platform/host/host_win32.h"

namespace kal::platform {
namespace {

// The bytes of resource `name` of `type` in `module` (16 is the version
// resource, 24 the manifest); empty when there is none.
std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  const HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  const HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return {};
  return std::string(static_cast<const char*>(bytes), SizeofResource(module, found));
}

// `text` as the UTF-16 bytes a version resource keeps its strings in.
std::string Utf16Bytes(std::string_view text) {
  std::string bytes;
  for (const char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

TEST(ProgramResourcesWin32Test, BothProgramsCarryTheirVersionAndManifest) {
  const std::optional<std::string> directory = ExecutableDirectory();
  ASSERT_TRUE(directory);
  for (const std::string_view name : {"kalmiron", "kalmiron-command"}) {
    SCOPED_TRACE(std::string(name));
    const std::string path = ProgramPath(*directory, name);
    if (GetFileAttributesW(WideOf(path).c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << path << " is not built";
    const HMODULE program = LoadLibraryExW(WideOf(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << path;

    const std::string version = ResourceBytes(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    ASSERT_FALSE(version.empty());
    for (const std::string_view text :
         {std::string_view("ProductName"), std::string_view("KALMIRON"),
          std::string_view("ProductVersion"), std::string_view(KALMIRON_VERSION),
          std::string_view("FileDescription"), name}) {
      EXPECT_NE(version.find(Utf16Bytes(text)), std::string::npos) << text;
    }

    const std::string manifest = ResourceBytes(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    for (const char* text : {"level=\"asInvoker\"", "<longPathAware", ">true</longPathAware>",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
      EXPECT_NE(manifest.find(text), std::string::npos) << text << "\n" << manifest;
    }
    FreeLibrary(program);
  }
}

}  // namespace
}  // namespace kal::platform
