#include "print_service/hold.h"

#include "base/text.h"
#include "print_service/retention.h"
#include "shared/log.h"

namespace tavrel {
namespace {

// Names tried after "held-<ms>.pdf" is taken: "held-<ms>-2.pdf" and up.
constexpr int kMaxHeldNameTries = 100;

std::string held_path(const std::string& spool_path, uint64_t millis, int attempt) {
  const size_t slash = spool_path.rfind('\\');
  const std::string folder =
      slash == std::string::npos ? std::string() : spool_path.substr(0, slash + 1);
  if (attempt == 1) return concat(folder, "held-", millis, ".pdf");
  return concat(folder, "held-", millis, "-", attempt, ".pdf");
}

bool name_taken(uint32_t code) { return code == kErrorFileExists || code == kErrorAlreadyExists; }

}  // namespace

uint64_t unix_millis(Platform& platform) {
  const uint64_t ticks = platform.clock->now_filetime();
  // Read as signed: a clock set before 1601 counts as before 1970.
  if (static_cast<int64_t>(ticks) < static_cast<int64_t>(kUnixEpochFiletime)) return 0;
  const uint64_t since = ticks - kUnixEpochFiletime;
  return since / 10'000'000 * 1000 + since % 10'000'000 / 10'000;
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
