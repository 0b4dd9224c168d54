#pragma once
// What the print service keeps process-wide, cleared between tests.

#include <mutex>

#include "print_service/flags.h"
#include "shared/spool.h"

namespace tavrel::testing_support {

// Clears the print service's flags and the spool folder it found, so that
// each test starts as a new process would.
inline void reset_process_state() {
  stop_requested.store(false);
  pipe_listening.store(false);
  SpoolFolderCache& cache = spool_folder_cache();
  std::lock_guard lock(cache.mutex);
  cache.path.reset();
  cache.broken = false;
}

}  // namespace tavrel::testing_support
