/*
 * Finds or makes the folder for printouts, remembers it, and sends out what the search had to say.
 * spool_folder serves the cached path while it still stands, else runs compute_spool_folder under
 * the cache's lock and stores the outcome. message_route then picks the log, the event report or
 * both, and the messages go out once the lock is free.
 */
#include "shared/spool.h"

#include <vector>

#include "base/path.h"
#include "base/text.h"
#include "platform/files.h"
#include "shared/fallback.h"
#include "shared/log.h"
#include "shared/repair.h"

namespace tavrel {
namespace {

// The cached folder is served while it is a plain folder and, for the
// normal spool folder, so is the data folder above it: a junction put in the
// data folder's place would lead the cached path elsewhere unseen.
bool cached_folder_stands(Platform& platform, const std::string& path) {
  if (path_kind(platform, path) != PathKind::Directory) return false;
  if (is_fallback_name(last_component(path))) return true;
  const std::optional<std::string> data_folder = parent_path(path);
  return data_folder && path_kind(platform, *data_folder) == PathKind::Directory;
}

}  // namespace

MessageRoute message_route(const std::optional<std::string>& outcome) {
  if (!outcome) return MessageRoute::EventOnly;
  return is_fallback_name(last_component(*outcome)) ? MessageRoute::LogAndEvent
                                                    : MessageRoute::LogOnly;
}

SpoolFolderNames spool_folder_names(Platform& platform) {
  SpoolFolderNames names;
  // Used unchanged when set, even when empty.
  names.program_data = platform.environment->variable("ProgramData").value_or("C:\\ProgramData");
  names.data_folder = join_path(names.program_data, "Tavrel");
  names.spool_folder = join_path(names.data_folder, "Spool");
  return names;
}

std::optional<std::string> compute_spool_folder(Platform& platform,
                                                std::vector<std::string>& messages) {
  // Bound by position: the members of SpoolFolderNames are all strings, so a new order there would
  // swap the folders here without an error.
  const auto [program_data, data_folder, spool] = spool_folder_names(platform);
  const PrivateFolderPolicy policy;
  // The data folder comes first because the spool folder stands in it; if it fails, the spool
  // folder isn't tried. Only the data folder may be repaired in place.
  if (ensure_private_folder(platform, data_folder, policy, /*repair=*/true, messages) &&
      ensure_private_folder(platform, spool, policy, /*repair=*/false, messages)) {
    return spool;
  }
  std::optional<std::string> fallback = find_fallback(platform, program_data, policy);
  if (!fallback) fallback = make_fallback(platform, program_data, policy);
  if (fallback) {
    messages.push_back(concat("printouts are kept in ", *fallback,
                              " instead, a folder only SYSTEM and Administrators can use"));
  } else {
    messages.push_back(
        "no folder that only SYSTEM and Administrators can use could be made, so printouts are "
        "refused until one can");
  }
  return fallback;
}

SpoolFolderCache& spool_folder_cache() {
  static SpoolFolderCache cache;
  return cache;
}

std::optional<std::string> spool_folder(Platform& platform) {
  return spool_folder(platform, spool_folder_cache());
}

std::optional<std::string> spool_folder(Platform& platform, SpoolFolderCache& cache) {
  std::optional<std::string> outcome;
  std::vector<std::string> messages;
  {
    std::lock_guard lock(cache.mutex);
    if (cache.broken) return std::nullopt;
    // A stored none fails this test, so the next call computes again and can succeed.
    if (cache.path && cached_folder_stands(platform, *cache.path)) return cache.path;
    try {
      outcome = compute_spool_folder(platform, messages);
    } catch (...) {
      // Later calls stop at the test of this flag. Messages gathered before the exception are
      // dropped.
      cache.broken = true;
      cache.path.reset();
      return std::nullopt;
    }
    // Stored before the lock goes, so that the calls log_message makes below find the path instead
    // of computing it again.
    cache.path = outcome;
  }
  // Delivered only now: log_message comes back here for the folder.
  switch (message_route(outcome)) {
    case MessageRoute::LogOnly:
      for (const std::string& message : messages) log_message(platform, cache, message);
      break;
    case MessageRoute::LogAndEvent:
      for (const std::string& message : messages) {
        log_message(platform, cache, message);
        report_event(platform, message);
      }
      break;
    // Logging here would ask for the folder again, and with none cached that call would compute
    // anew and have messages of its own to log.
    case MessageRoute::EventOnly:
      for (const std::string& message : messages) report_event(platform, message);
      break;
  }
  return outcome;
}

}  // namespace tavrel
