/*
 * Decides which spool files have outlived their use and deletes them. A pass lists the folder,
 * turns each directory entry into a SpoolEntry with an age, lets spool_removals pick names without
 * touching the disk, and then removes those files one by one. daily_prune_loop repeats the pass
 * until the stop flag is set.
 */
#include "print_service/retention.h"

#include <algorithm>
#include <functional>

#include "base/path.h"
#include "base/text.h"
#include "print_service/flags.h"
#include "shared/log.h"

namespace tavrel {
namespace {

// Set in the tags of symbolic links and junctions, which stand for another path. Reparse points
// without it count as ordinary files.
constexpr uint32_t kNameSurrogateBit = 0x20000000;

}  // namespace

std::optional<SpoolEntry> read_spool_entry(const DirEntry& entry, uint64_t start_filetime) {
  if ((entry.attributes & kAttributeDirectory) != 0) return std::nullopt;
  if ((entry.attributes & kAttributeReparsePoint) != 0 &&
      (entry.reparse_tag & kNameSurrogateBit) != 0) {
    return std::nullopt;
  }
  SpoolEntry out;
  out.name = entry.name;
  // The values are unsigned, so a last write later than the pass's start would wrap to a huge age
  // and get a new file deleted.
  out.age_seconds = start_filetime >= entry.last_write
                        ? (start_filetime - entry.last_write) / kFiletimeTicksPerSecond
                        : 0;
  out.size_bytes = entry.size;
  return out;
}

std::vector<std::string> spool_removals(const std::vector<SpoolEntry>& entries) {
  std::vector<std::string> removals;
  std::vector<std::reference_wrapper<const SpoolEntry>> held;
  for (const SpoolEntry& entry : entries) {
    if (!entry.name.ends_with(".pdf")) continue;
    // The name prefix picks the rule, case-sensitively; other names are left alone. An age exactly
    // at the limit is still kept.
    if (entry.name.starts_with("print-")) {
      if (entry.age_seconds > kSpoolFileLifetimeSeconds) removals.push_back(entry.name);
    } else if (entry.name.starts_with("held-")) {
      if (entry.age_seconds > kHeldLifetimeSeconds) {
        removals.push_back(entry.name);
      } else {
        held.push_back(entry);
      }
    }
  }
  std::stable_sort(held.begin(), held.end(), [](const SpoolEntry& a, const SpoolEntry& b) {
    return a.age_seconds > b.age_seconds;
  });
  // Held files of 600, 500 and 300 MiB, oldest first, total 1400 MiB. Dropping the first leaves
  // 800, under the 1024 limit, so the loop stops there.
  uint64_t total = 0;
  for (const SpoolEntry& entry : held) total += entry.size_bytes;
  for (const SpoolEntry& entry : held) {
    if (total <= kHeldTotalBytes) break;
    total -= entry.size_bytes;
    removals.push_back(entry.name);
  }
  return removals;
}

void prune_spool_folder(Platform& platform) {
  const std::optional<std::string> folder = spool_folder(platform);
  if (!folder) return;
  const uint64_t start = platform.clock->now_filetime();
  // A listing that fails part-way still gives the entries read before.
  const auto listing = platform.files->list_until_failure(*folder);
  if (!listing) return;
  std::vector<SpoolEntry> entries;
  entries.reserve(listing->size());
  for (const DirEntry& entry : *listing) {
    if (auto spool_entry = read_spool_entry(entry, start))
      entries.push_back(std::move(*spool_entry));
  }
  for (const std::string& name : spool_removals(entries)) {
    // A file that can't be removed is skipped without a log line; a later pass finds it again.
    if (!platform.files->remove_file(join_path(*folder, name))) continue;
    log_message(platform, concat(name, " was removed from the spool folder (kept ",
                                 kHeldLifetimeSeconds / 86'400, " days, or ",
                                 kHeldTotalBytes / 1'048'576, " MB of held printouts, at most)"));
  }
}

void daily_prune_loop(Platform& platform) {
  if (stop_is_requested()) return;
  uint64_t counter = 0;
  for (;;) {
    // The short steps let a stop be noticed within about 5 s. 17,280 of them make up a day, so the
    // first pass here comes a day after the start.
    platform.clock->sleep_ms(kPruneStepMs);
    counter += kPruneStepMs / 1000;
    if (counter >= kPrunePeriodSeconds) {
      prune_spool_folder(platform);
      counter = 0;
    }
    if (stop_is_requested()) return;
  }
}

}  // namespace tavrel
