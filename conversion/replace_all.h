#pragma once
// Replacing every occurrence of a pattern in a text.

#include "runtime/byte_string.h"

namespace kal {

/// Replaces, left to right and without overlaps, every occurrence of `pattern`
/// in `text` by `replacement`; the search goes on behind each inserted
/// replacement.
void ReplaceAll(ByteString& text, const ByteString& pattern, const ByteString& replacement);

}  // namespace kal
