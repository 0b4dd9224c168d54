#pragma once
// Retention of the spool folder: spool files older than a day, held
// printouts older than 30 days, and the oldest held printouts while all
// together take more than 1 GiB, are removed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace tavrel {

inline constexpr uint64_t kSpoolFileLifetimeSeconds = 86'400;
inline constexpr uint64_t kHeldLifetimeSeconds = 2'592'000;
inline constexpr uint64_t kHeldTotalBytes = 1'073'741'824;
inline constexpr uint32_t kPruneStepMs = 5'000;
inline constexpr uint64_t kPrunePeriodSeconds = 86'400;

// One regular file of the spool folder as a pass sees it.
struct SpoolEntry {
  std::string name;
  uint64_t age_seconds = 0;  // from the last write to the pass's start; 0 when later
  uint64_t size_bytes = 0;
};

// The entry as a SpoolEntry; none for folders and links (reparse points
// whose tag has the name-surrogate bit).
std::optional<SpoolEntry> read_spool_entry(const DirEntry& entry, uint64_t start_filetime);

// The names to remove, in order: by age in listing order, then by size,
// oldest first. Pure.
std::vector<std::string> spool_removals(const std::vector<SpoolEntry>& entries);

// One pass over the spool folder; logs each removal. Never fails outward.
void prune_spool_folder(Platform& platform);

// The prune thread's body: a pass every day in 5 s steps, until the stop
// flag is set.
void daily_prune_loop(Platform& platform);

}  // namespace tavrel
