#pragma once
// Test support for the run-time layer and above: the error a call raises.

#include <functional>

#include "runtime/runtime_error.h"

namespace kal::testing {

/// The code of the run-time error `call` raises, or 0 when it returns.
inline decltype(RunTimeError::code) RaisedError(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.code;
  }
  return 0;
}

}  // namespace kal::testing
