#pragma once
// The print service's private spool folder: its computation under
// ProgramData, where the computation's messages go, and the process's cache
// of the outcome.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrel {

// Where the messages of one computation go.
enum class MessageRoute {
  LogOnly,      // the normal spool folder
  LogAndEvent,  // a fallback spool folder
  EventOnly,    // no folder
};
MessageRoute message_route(const std::optional<std::string>& outcome);

// Where the spool folder stands: the base folder ("ProgramData" as set, even
// empty, else C:\ProgramData), the data folder in it and the spool folder
// in that.
struct SpoolFolderNames {
  std::string program_data;
  std::string data_folder;
  std::string spool_folder;
};
SpoolFolderNames spool_folder_names(Platform& platform);

// One computation of the spool folder (under ProgramData): the spool folder,
// else a private fallback found or made, else none. Appends its messages.
std::optional<std::string> compute_spool_folder(Platform& platform,
                                                std::vector<std::string>& messages);

// The last outcome of the spool-folder computation, guarded by one lock
// (not re-entrant). A none outcome is stored but never served.
struct SpoolFolderCache {
  std::mutex mutex;
  std::optional<std::string> path;
  // Set when a computation failed inside (an exception); from then on there
  // is no spool folder for the life of the process.
  bool broken = false;
};

// The process's one cache.
SpoolFolderCache& spool_folder_cache();

// The private spool folder, or none when no folder only SYSTEM and
// Administrators can use could be had. Safe from any thread; never call it
// while the cache's lock is held.
std::optional<std::string> spool_folder(Platform& platform);
// The same with the given cache (tests).
std::optional<std::string> spool_folder(Platform& platform, SpoolFolderCache& cache);

}  // namespace tavrel
