// Fuzzes the examination of one listing line against a small model of its
// rules written here from scratch: byte positions instead of string
// operations, so a slip in either shows as a difference.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/listing_scan.h"
#include "runtime/runtime_error.h"

namespace {

// What examining a line gives: a name, nothing, or error 5.
struct Outcome {
  bool error = false;
  std::optional<std::string> name;
  bool operator==(const Outcome&) const = default;
};

Outcome Model(std::string_view z) {
  std::string lower(z);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  const long L = static_cast<long>(z.size());
  bool shortForm = true;
  std::size_t found = lower.find(" txt");
  if (found == std::string::npos) {
    shortForm = false;
    found = lower.find(".txt");
    if (found == std::string::npos) return {};
  }
  const long p = static_cast<long>(found) + 1;  // 1-based
  auto byteAt = [&](long position) { return z[static_cast<std::size_t>(position - 1)]; };

  const bool endPassed = p + 3 >= L || (p + 4 <= L && byteAt(p + 4) == ' ');
  long start = 0;
  for (long o = p - 1; o >= p - 8; --o) {
    if (o == 1) {
      start = o;
      break;
    }
    if (o - 1 < 1)
      return {.error = true, .name = std::nullopt};  // the byte in front of column 1 is fetched
    if (byteAt(o - 1) == ' ') {
      start = o;
      break;
    }
  }
  if (!endPassed || start == 0) return {};
  if (!shortForm)
    return {.name = std::string(z.substr(static_cast<std::size_t>(start - 1),
                                         static_cast<std::size_t>(p + 3 - start + 1)))};
  if (p - 8 < 1) return {.error = true, .name = std::nullopt};
  std::string name;
  for (long i = p - 8; i < p - 8 + 12 && i <= L; ++i) {
    if (byteAt(i) != ' ') name += byteAt(i);
  }
  name.resize(name.size() >= 3 ? name.size() - 3 : 0);
  return {.name = name + ".TXT"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 300) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  Outcome actual;
  try {
    if (auto name = kal::ExamineListingLine(kal::ByteString(line)))
      actual.name = std::string(name->View());
  } catch (const kal::RunTimeError& error) {
    if (error.code != kal::kIllegalFunctionCall) std::abort();
    actual.error = true;
  }
  if (!(actual == Model(line))) std::abort();
  return 0;
}
