/*
 * Throws the stop objects by value, unwinding to RunToEnd's handlers.
 */
#include "runtime/runtime_error.h"

namespace kal {

void RaiseError(uint16_t code, CallSite site) { throw RunTimeError{code, site}; }

void StopProgram(CallSite site) { throw ProgramStop{site}; }

}  // namespace kal
