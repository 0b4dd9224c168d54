#include "print_service/hold.h"

#include "base/path.h"
#include "base/text.h"
#include "print_service/retention.h"
#include "shared/log.h"

namespace tavrel {
namespace {

// Names tried after "held-<ms>.pdf" is taken: "held-<ms>-2.pdf" and up.
constexpr int kMaxHeldNameTries = 100;

std::string held_path(const std::string& spool_path, uint64_t millis, int attempt) {
  if (attempt == 1) return sibling_path(spool_path, concat("held-", millis, ".pdf"));
  return sibling_path(spool_path, concat("held-", millis, "-", attempt, ".pdf"));
}

bool name_taken(uint32_t code) { return code == kErrorFileExists || code == kErrorAlreadyExists; }

}  // namespace

uint64_t unix_millis(Platform& platform) {
  return unix_millis_from_filetime(platform.clock->now_filetime());
}

void hold_printout(Platform& platform, const std::string& spool_path, uint64_t byte_count,
                   const std::string& reason) {
  const uint64_t millis = unix_millis(platform);
  std::string where;
  for (int attempt = 1; attempt <= kMaxHeldNameTries; ++attempt) {
    const std::string path = held_path(spool_path, millis, attempt);
    const OsStatus moved = platform.files->move(spool_path, path);
    if (moved) {
      where = concat(" (", path, ")");
      break;
    }
    if (!name_taken(moved.error().code)) break;
  }
  log_message(platform, concat("a printout of ", byte_count, " bytes was held: ", reason, where));
  prune_spool_folder(platform);
}

}  // namespace tavrel
