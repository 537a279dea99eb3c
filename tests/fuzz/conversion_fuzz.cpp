// Fuzzes the line reader and the file conversion together: each input is
// written as C:\TMP\FUZZ.TXT on a temporary drive, converted, and the output
// compared with a small model of the byte rules written here from scratch.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "conversion/convert_file.h"
#include "platform/drive/drive.h"
#include "runtime/text_channel.h"
#include "screen/screen.h"

namespace {

// The conversion's output for `input`, by the rules: lines end at CR (an LF
// right after it belongs to the line end), NUL bytes are dropped, an LF run
// keeps a CR right behind it as data, the first line loses a byte-order mark,
// every line loses its LF bytes and is written with CR LF. 0x1A is ordinary.
std::string Model(std::string_view in) {
  std::size_t i = 0;
  std::string out;
  bool first = true;
  while (i < in.size()) {  // not at the end: a byte is left
    std::string line;
    bool afterLf = false;
    while (i < in.size()) {
      const char b = in[i++];
      if (afterLf) {
        if (b == '\n') {
          line += b;
          continue;
        }
        afterLf = false;
        if (b == '\r') {
          line += b;
          continue;
        }
      }
      if (b == '\r') {
        if (i < in.size() && in[i] == '\n') ++i;
        break;
      }
      if (b == '\0') continue;
      line += b;
      if (b == '\n') afterLf = true;
    }
    if (first && line.size() >= 2 && (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")))
      line.erase(0, 2);
    first = false;
    std::erase(line, '\n');
    out += line;
    out += "\r\n";
  }
  return out;
}

std::filesystem::path Drive;

void SetUpOnce() {
  char pattern[] = "/tmp/kalmiron-fuzz-XXXXXX";
  Drive = mkdtemp(pattern);
  std::filesystem::create_directories(Drive / "TMP" / "ANSI");
  kal::platform::SetDriveRoot(Drive.string());
  // libFuzzer ends a run with exit(), which removes the drive; a crash leaves
  // it for a look.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(Drive, ignored);
  });
  // The screen's characters go to standard output off the console; keep them out of the fuzzer's
  // log.
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  kal::StartScreen(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = (SetUpOnce(), true);
  (void)ready;
  if (size > 20000) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::ofstream(Drive / "TMP" / "FUZZ.TXT", std::ios::binary | std::ios::trunc)
      .write(input.data(), static_cast<std::streamsize>(size));
  kal::ConvertFile(kal::ByteString("FUZZ.TXT"));
  std::ifstream result(Drive / "TMP" / "ANSI" / "FUZZ.TXT", std::ios::binary);
  const std::string output((std::istreambuf_iterator<char>(result)),
                           std::istreambuf_iterator<char>());
  if (output != Model(input)) std::abort();
  return 0;
}
