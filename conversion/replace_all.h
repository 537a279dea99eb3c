#pragma once
// Replacing every occurrence of a pattern in a text.

#include <string_view>

#include "runtime/byte_string.h"

namespace kal {

/// Replaces, left to right and without overlaps, every occurrence of `pattern`
/// in `text` by `replacement`; the search goes on behind each inserted
/// replacement, so an occurrence that only arises across a removed one is not
/// found. An empty pattern leaves the text unchanged. Error 5 when the result
/// would exceed 32,767 bytes, 14 when the string space cannot hold it; on an
/// error the text is unchanged.
void ReplaceAll(ByteString& text, const ByteString& pattern, const ByteString& replacement,
                CallSite site = {});
/// The same with pattern and replacement given as bytes held outside the
/// string space (constants of the caller).
void ReplaceAll(ByteString& text, std::string_view pattern, std::string_view replacement,
                CallSite site = {});

}  // namespace kal
