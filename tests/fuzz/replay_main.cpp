// Runs a fuzz target without libFuzzer, so that every test run checks it
// against its model: first each saved case of its corpus, then inputs made
// from them by a seeded generator, which makes the same inputs again for the
// same seed. A difference from the model ends the target with abort(); the
// input that did it is then written to replay-failure-<target> in the
// working directory, to be added to the corpus once the fault is mended.
// Usage: <target>_replay CORPUS_DIRECTORY [INPUTS [SEED]]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

/// The input being run, and where it is written when it fails.
std::string Current;
std::string FailurePath;

void WriteFailure(int) {
  const int fd = open(FailurePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!write(fd, Current.data(), Current.size());
    close(fd);
  }
  static const char kSaid[] = "replay: the model and the program differ; the input is in ";
  (void)!write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  (void)!write(STDERR_FILENO, FailurePath.data(), FailurePath.size());
  (void)!write(STDERR_FILENO, "\n", 1);
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

void Run(const std::string& input) {
  Current = input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Current.data()), Current.size());
}

/// Inputs made from the corpus: each a saved case (or nothing) changed a few
/// times by byte edits that the rules care about: the bytes that end, split or
/// leave a line, NUL in either half of a 16-bit unit, the listing's blanks
/// and extensions, runs copied elsewhere, and pieces of another case.
class Generator {
 public:
  Generator(std::vector<std::string> seeds, uint64_t seed)
      : seeds_(std::move(seeds)), random_(seed) {
    for (const std::string& case_ : seeds_)
      alphabet_.insert(alphabet_.end(), case_.begin(), case_.end());
    static constexpr char kSpecial[] = "\0\r\n\x1A\xFF\xFE .txTX~";
    for (const char special : std::string(kSpecial, sizeof kSpecial - 1))
      alphabet_.insert(alphabet_.end(), 64, special);
  }

  std::string Next() {
    std::string input =
        seeds_.empty() || Below(8) == 0 ? std::string() : seeds_[Below(seeds_.size())];
    const std::size_t edits = 1 + Below(8);
    for (std::size_t i = 0; i < edits; ++i) Edit(input);
    return input;
  }

 private:
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  char Byte() { return alphabet_[Below(alphabet_.size())]; }

  void Edit(std::string& input) {
    const std::size_t at = Below(input.size() + 1);
    switch (Below(6)) {
      case 0:
        input.insert(at, 1, Byte());
        break;
      case 1:
        if (at < input.size()) input[at] = Byte();
        break;
      case 2:
        input.erase(at, Below(8) + 1);
        break;
      case 3: {  // a run of the input again, elsewhere
        const std::size_t from = Below(input.size() + 1);
        const std::string run = input.substr(from, Below(64) + 1);
        input.insert(Below(input.size() + 1), run);
        break;
      }
      case 4: {  // a 16-bit unit with one half the byte, in either order
        const char unit[2] = {Byte(), Below(2) == 0 ? '\0' : Byte()};
        input.insert(at,
                     Below(2) == 0 ? std::string{unit[0], unit[1]} : std::string{unit[1], unit[0]});
        break;
      }
      default:
        if (!seeds_.empty()) {
          const std::string& other = seeds_[Below(seeds_.size())];
          const std::size_t from = Below(other.size() + 1);
          input.insert(at, other.substr(from, Below(256) + 1));
        }
        break;
    }
  }

  std::vector<std::string> seeds_;
  std::vector<char> alphabet_;
  std::mt19937_64 random_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY [INPUTS [SEED]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  const unsigned long inputs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
  const unsigned long seed = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1;
  FailurePath = "replay-failure-" + std::filesystem::path(argv[0]).filename().string();
  std::signal(SIGABRT, WriteFailure);

  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  if (paths.empty()) {
    std::fprintf(stderr, "replay: no saved case in %s\n", corpus.c_str());
    return 1;
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> seeds;
  for (const auto& path : paths) {
    std::ifstream file(path, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    Run(seeds.back());
  }
  Generator generator(seeds, seed);
  for (unsigned long i = 0; i < inputs; ++i) Run(generator.Next());
  std::fprintf(stderr,
               "replay: %zu saved cases and %lu made inputs (seed %lu) agree with the model\n",
               seeds.size(), inputs, seed);
  return 0;
}
