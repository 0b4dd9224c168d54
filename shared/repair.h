#pragma once
// Making a private folder where none stands, and repairing or moving aside
// what stands at a private folder's path.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/privacy.h"

namespace tavrel {

// Made where nothing stood and then private: a folder this code may use.
// A folder just made that fails the test is removed again (it is empty), so
// repeated computations leave nothing behind.
bool make_private_folder(Platform& platform, const std::string& path,
                         const PrivateFolderPolicy& policy);

// True when the path is, or has been made, a private folder: repaired in
// place (when `repair` is set and the owner is a policy trustee), else moved
// aside and made again. Appends a message for each repair, move or failure.
bool ensure_private_folder(Platform& platform, const std::string& path,
                           const PrivateFolderPolicy& policy, bool repair,
                           std::vector<std::string>& messages);

// Where an item moved aside goes: "<name>.moved-<unix seconds>" beside it.
std::string moved_aside_path(std::string_view path, uint64_t unix_seconds);

}  // namespace tavrel
