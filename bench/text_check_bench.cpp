// The text check on the blocks of a UTF-16LE file as the input channel reads
// them: each 64 KB block copied into the channel's buffer, as the host's read
// does, then looked at there; and the conversion for code page 1252 of the
// same blocks. CopyBlocks is the copy alone, so the check's or the
// conversion's own cost is the difference. German prose (argument 0), short table rows of
// tabs and numbers (1), and prose with a character beyond U+00FF on every
// line (2), whose count goes on to the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/text_check.h"
#include "conversion/windows_1252.h"

namespace {

constexpr std::size_t kTextBytes = 16u * 1024 * 1024;
constexpr std::size_t kBlock = 64 * 1024;

/// Lines made by `line` as UTF-16LE with mark and CR LF, `kTextBytes` in all.
template <typename Line>
std::string Utf16Lines(Line line) {
  std::string utf16 = "\xFF\xFE";
  for (int number = 0; utf16.size() < kTextBytes; ++number) {
    for (const char16_t c : line(number)) {
      utf16 += static_cast<char>(c & 0xFF);
      utf16 += static_cast<char>(c >> 8);
    }
    utf16.append("\r\0\n\0", 4);
  }
  return utf16;
}

const std::string& Text(int kind) {
  static const std::string texts[] = {
      Utf16Lines([](int number) {
        return u"Gr\u00FC\u00DFe aus K\u00F6ln: \u00C4pfel, \u00D6l und \u00DCbermut, eine "
               u"Zeile mit der Nummer " +
               std::u16string(static_cast<std::size_t>(number % 30), u'.');
      }),
      Utf16Lines([](int number) {
        std::u16string row = std::u16string(1, static_cast<char16_t>(u'0' + number % 10)) + u"\t" +
                             std::u16string(1, static_cast<char16_t>(u'0' + number % 7));
        if (number % 2 != 0) row += u"\t12";
        return row;
      }),
      Utf16Lines([](int number) {
        return u"Preis in \u20AC: " + std::u16string(static_cast<std::size_t>(number % 60), u'x');
      }),
  };
  return texts[kind];
}

// Each block copied into `buffer`, then given to `look`.
template <typename Look>
void EveryBlock(benchmark::State& state, Look look) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  static char buffer[kBlock];
  for (auto _ : state) {
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
      const std::size_t size = std::min(kBlock, text.size() - at);
      std::copy_n(text.data() + at, size, buffer);
      benchmark::ClobberMemory();
      look(std::string_view(buffer, size));
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void CheckBlocks(benchmark::State& state) {
  kal::TextCheck check;
  EveryBlock(state, [&](std::string_view block) { check.Look(block); });
  benchmark::DoNotOptimize(check.Findings());
}
BENCHMARK(CheckBlocks)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2);

void ConvertBlocksFor1252(benchmark::State& state) {
  kal::Windows1252Conversion conversion;
  EveryBlock(state, [&](std::string_view block) {
    benchmark::DoNotOptimize(conversion.Convert(block).data());
  });
  benchmark::DoNotOptimize(conversion.Findings());
}
BENCHMARK(ConvertBlocksFor1252)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2);

void CopyBlocks(benchmark::State& state) {
  EveryBlock(state, [](std::string_view block) { benchmark::DoNotOptimize(block.data()); });
}
BENCHMARK(CopyBlocks)->Unit(benchmark::kMillisecond)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
