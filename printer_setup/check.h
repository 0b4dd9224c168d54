#pragma once
// The folder check: who other than administrators can change a folder or
// anything in its tree, walked depth-first with an explicit stack.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace tavrel {

// At most this many lines are held; the walk goes on without adding more.
inline constexpr size_t kCheckLineLimit = 20;
// The walk ends at the entry after this many.
inline constexpr uint64_t kCheckEntryLimit = 200000;

// Adds at most one line for the path while `findings` holds fewer than
// `limit`: "<path>: <problem>" or "<path>: can be changed by <names>". The
// path's permissions are read even when the findings are full.
void check_path_into(Platform& platform, const std::string& path,
                     std::vector<std::string>& findings, size_t limit);

// Checks FOLDER, used exactly as given (a link to a folder counts as that
// folder), and its tree; links below it are reported, never entered. The
// result when nothing is found or FOLDER names no folder; the lines, joined
// by LF, as the error otherwise.
[[nodiscard]] Result<std::string> check_folder_tree(Platform& platform, const std::string& folder);

}  // namespace tavrel
