#pragma once
// Whether this build takes the fast paths of the line's read and write and of
// the line count: the vector steps and the inline shortcuts, each of which
// states its preconditions in a table at the top of its file. A build with
// KALMIRON_SCALAR compiles only the plain paths beside them, so that the
// byte-exact tests can check the plain paths alone; its output is the same.

namespace kal {

#if defined(KALMIRON_SCALAR)
inline constexpr bool kFastPaths = false;
#else
inline constexpr bool kFastPaths = true;
#endif

}  // namespace kal

// The SSE2 steps, where the processor has them and the build takes them.
#if defined(__SSE2__) && !defined(KALMIRON_SCALAR)
#define KALMIRON_VECTOR_STEPS 1
#else
#define KALMIRON_VECTOR_STEPS 0
#endif
