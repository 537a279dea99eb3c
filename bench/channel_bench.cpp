// Throughput of the text channels on large UTF-16 files, prose (argument 0)
// and the short rows of a table (argument 1), against a plain host
// read()+write() copy; "per_line" is the time per line.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drive/drive.h"
#include "runtime/text_channel.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 50u * 1024 * 1024;
constexpr std::size_t kCopyBlock = 64 * 1024;

/// Lines of one kind, as UTF-16LE with a byte-order mark, CR LF line ends and
/// NUL every other byte, `kFileBytes` in all; `line` gives the text of a line.
template <typename Line>
std::string Utf16Lines(Line line) {
  std::string utf16 = "\xFF\xFE";
  for (int number = 0; utf16.size() < kFileBytes; ++number) {
    for (const char c : line(number)) utf16 += std::string{c, '\0'};
    utf16 += std::string("\r\0\n\0", 4);
  }
  return utf16;
}

/// A temporary drive holding C:\TMP\BIG.TXT, German text lines of 40 to 80
/// characters, and C:\TMP\TABLE.TXT, rows of a table of about 7 characters.
class BenchDrive {
 public:
  BenchDrive() {
    char pattern[] = "/tmp/kalmiron-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(root_ / "TMP");
    const std::string text =
        "Gr\xFC\xDF"
        "e aus K\xF6ln: \xC4pfel, \xD6l und \xDC"
        "bermut, Zeile ";
    const std::string prose = Utf16Lines([&](int number) {
      return text + std::to_string(number) +
             std::string(static_cast<std::size_t>(number % 40), '.');
    });
    const std::string table = Utf16Lines([](int number) {
      return std::to_string(number % 30) + "\t" + std::to_string(number % 7) + "\t" +
             std::to_string(number % 23);
    });
    std::ofstream(root_ / "TMP" / "BIG.TXT", std::ios::binary) << prose;
    std::ofstream(root_ / "TMP" / "TABLE.TXT", std::ios::binary) << table;
    size_ = prose.size();
    kal::platform::SetDriveRoot(root_.string());
  }
  ~BenchDrive() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string HostPath(const std::string& relative) const { return (root_ / relative).string(); }
  std::size_t Size() const { return size_; }

 private:
  fs::path root_;
  std::size_t size_ = 0;
};

BenchDrive& Drive() {
  static BenchDrive drive;
  return drive;
}

/// The input of a benchmark: BIG.TXT for argument 0, TABLE.TXT for 1.
const kal::ByteString& InputName(const benchmark::State& state) {
  static const kal::ByteString prose("C:\\TMP\\BIG.TXT");
  static const kal::ByteString table("C:\\TMP\\TABLE.TXT");
  return state.range(0) == 0 ? prose : table;
}

const kal::ByteString& OutputName() {
  static const kal::ByteString name("C:\\TMP\\COPY.TXT");
  return name;
}

// Reports the time per line of a run over `lines` lines.
void CountPerLine(benchmark::State& state, long lines) {
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Every line of the file through channel 1, each read by `readLine`, which
// gives the bytes of the line.
template <typename ReadOne>
void ReadEveryLine(benchmark::State& state, ReadOne readLine) {
  Drive();
  for (auto _ : state) {
    kal::OpenChannel(InputName(state), 1, kal::ChannelMode::Input, kal::EndMark::Ignored);
    long lines = 0;
    while (!kal::AtEnd(1)) {
      benchmark::DoNotOptimize(readLine());
      ++lines;
    }
    kal::CloseChannels({1});
    state.counters["lines"] = static_cast<double>(lines);
    CountPerLine(state, lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Drive().Size()));
}

// Each line a new string.
void ReadLines(benchmark::State& state) {
  ReadEveryLine(state, [] { return kal::ReadLine(1).View().size(); });
}
BENCHMARK(ReadLines)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// Each line read into one string without its LF bytes, as the conversion
// reads the lines after the first.
void ReadLinesIntoOneString(benchmark::State& state) {
  kal::ByteString line;
  ReadEveryLine(state, [&] {
    kal::ReadLineInto(1, line, kal::LineFeeds::Removed);
    return line.View().data();
  });
}
BENCHMARK(ReadLinesIntoOneString)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// Every line read on channel 1 and written on channel 2, as the conversion
// does with the lines after the first.
void ReadAndWriteLines(benchmark::State& state) {
  Drive();
  kal::ByteString line;
  for (auto _ : state) {
    kal::OpenChannel(InputName(state), 1, kal::ChannelMode::Input, kal::EndMark::Ignored);
    kal::OpenChannel(OutputName(), 2, kal::ChannelMode::Output);
    long lines = 0;
    while (!kal::AtEnd(1)) {
      kal::ReadLineInto(1, line, kal::LineFeeds::Removed);
      kal::WriteLine(2, line);
      ++lines;
    }
    kal::CloseChannels({1, 2});
    CountPerLine(state, lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Drive().Size()));
}
BENCHMARK(ReadAndWriteLines)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// The floor: the file copied with read() and write() in 64 KB blocks.
void PlainHostCopy(benchmark::State& state) {
  Drive();
  std::vector<char> block(kCopyBlock);
  for (auto _ : state) {
    const int in = open(Drive().HostPath("TMP/BIG.TXT").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(Drive().HostPath("TMP/PLAIN.TXT").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
      state.SkipWithError("cannot open the files");
      break;
    }
    for (ssize_t n; (n = read(in, block.data(), block.size())) > 0;) {
      if (write(out, block.data(), static_cast<std::size_t>(n)) != n)
        state.SkipWithError("short write");
    }
    close(in);
    close(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Drive().Size()));
}
BENCHMARK(PlainHostCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
