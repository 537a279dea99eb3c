// The cost of removing bytes with ReplaceAll, with the patterns held as the
// conversion holds them for the first line of each file (the later lines
// lose their LF bytes as they are read): a typical line without NUL or LF,
// one that holds an LF, and a long line of many.

#include <benchmark/benchmark.h>

#include <string>

#include "conversion/replace_all.h"

namespace kal {
namespace {

constexpr std::string_view kNul("\0", 1);
constexpr std::string_view kLf("\n", 1);
const std::string kTypicalLine =
    "Gr\xFC\xDF"
    "e aus M\xFCnchen: die \xC4nderung der Ma\xDF"
    "e f\xFCr \xD6l und \xDC"
    "bergr\xF6\xDF"
    "en, Nr. 1.234";

void BM_RemoveNothing(benchmark::State& state) {
  ByteString line(kTypicalLine);
  for (auto _ : state) {
    ReplaceAll(line, kNul, {});
    ReplaceAll(line, kLf, {});
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kTypicalLine.size()));
}
BENCHMARK(BM_RemoveNothing);

void BM_RemoveLeadingLineFeed(benchmark::State& state) {
  const ByteString original("\n" + kTypicalLine);
  for (auto _ : state) {
    ByteString line = original;
    ReplaceAll(line, kNul, {});
    ReplaceAll(line, kLf, {});
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(original.Size()));
}
BENCHMARK(BM_RemoveLeadingLineFeed);

void BM_RemoveManyOfLongLine(benchmark::State& state) {
  std::string bytes;
  while (bytes.size() < 30000) bytes += kTypicalLine + "\n";
  const ByteString original(bytes);
  for (auto _ : state) {
    ByteString line = original;
    ReplaceAll(line, kLf, {});
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(original.Size()));
}
BENCHMARK(BM_RemoveManyOfLongLine);

}  // namespace
}  // namespace kal

BENCHMARK_MAIN();
