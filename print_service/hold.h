#pragma once
// Holding a printout that can't be delivered: the spool file becomes a
// "held-" file in the spool folder, kept under the retention rules.

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tavrel {

// Whole milliseconds since 1970-01-01 UTC from the precise system time; 0
// for a clock at or before then.
uint64_t unix_millis(Platform& platform);

// Renames the spool file to "held-<unix ms>.pdf" in its folder (another free
// "held-...pdf" name when that one is taken: nothing is ever replaced), logs
// "a printout of <count> bytes was held: <reason>" with the held path when
// the rename worked, and then prunes the spool folder. Never fails outward.
void hold_printout(Platform& platform, const std::string& spool_path, uint64_t byte_count,
                   const std::string& reason);

}  // namespace tavrel
