#pragma once
// Fallback spool folders: private folders under ProgramData with a random
// name, used when the spool folder itself can't be had.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/privacy.h"

namespace tavrel {

// Fallback spool folders are named with this prefix.
inline constexpr std::string_view kFallbackPrefix = "Tavrel-Spool-";
inline constexpr size_t kFallbackRandomBytes = 12;
inline constexpr int kFallbackTries = 5;

// True when a folder name counts as a fallback spool folder's (case-sensitive;
// the prefix alone counts).
bool is_fallback_name(std::string_view name);

// "Tavrel-Spool-" and the bytes as 24 lower-case hex digits.
std::string fallback_name(const unsigned char (&bytes)[kFallbackRandomBytes]);

// The first private fallback folder in `program_data`'s listing order.
std::optional<std::string> find_fallback(Platform& platform, const std::string& program_data,
                                         const PrivateFolderPolicy& policy);

// A new private fallback folder in `program_data`, in up to kFallbackTries
// random names.
std::optional<std::string> make_fallback(Platform& platform, const std::string& program_data,
                                         const PrivateFolderPolicy& policy);

}  // namespace tavrel
