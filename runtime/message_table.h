#pragma once
// The German texts of the run-time errors, the special codes and the fixed
// pieces of the fatal report, as code page 437 bytes.

#include <cstdint>
#include <string_view>

namespace kal {

/// Ids of the fixed pieces of the report. Error number n has id 0x1000 + n;
/// a special code has the code itself as its id.
enum MessageId : uint16_t {
  kTextIn = 0x8008,
  kTextModule = 0x800B,
  kTextAtAddress = 0x800C,
  kTextContinuePrompt = 0x8007,
};

/// The text of the record with exactly this id; empty when there is none.
std::string_view LookUpMessage(uint16_t id);

/// The text reported for an error code (an error number or a special code).
std::string_view MessageForCode(uint16_t code);

}  // namespace kal
