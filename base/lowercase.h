#pragma once
// The Unicode full lower-case mapping of a text.

#include <string>
#include <string_view>

namespace tavrel {

// `text` (UTF-8) with every character replaced by its full lower-case
// mapping; one character may become several. A capital sigma becomes the
// final form where the final-sigma rule says so. Invalid UTF-8 becomes
// U+FFFD first.
std::string lowercase(std::string_view text);

}  // namespace tavrel
