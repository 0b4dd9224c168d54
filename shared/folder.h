#pragma once
// Folders that only SYSTEM and Administrators can use: the privacy rule on
// SDDL text, making and repairing such folders, and the computation of the
// print service's spool folder. The privacy rule and path_kind are the setup
// program's too.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tavrel {

// Owner SYSTEM; a protected DACL (nothing inherited from above) with full
// access for SYSTEM and for Administrators, inherited by sub-folders and files.
inline constexpr std::string_view kPrivateFolderSddl = "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// What makes a folder private.
struct PrivateFolderPolicy {
  // The owner must be one of these; every entry's trustee "SY", "BA" or one
  // of these.
  std::vector<std::string> trustees{"SY", "BA"};
  // Given to a folder when it is made; its DACL when one is repaired.
  std::string sddl{kPrivateFolderSddl};
};

// What stands at a path, by its attributes.
enum class PathKind {
  Missing = 0,    // the attributes can't be read
  Other = 1,      // a file, or anything that is a reparse point (link, junction)
  Directory = 2,  // a directory that is not a reparse point
};

// The kind for attributes as the files area gives them (none: Missing).
PathKind path_kind_of(std::optional<uint32_t> attributes);

// What stands at the path (the path itself; links are not followed).
PathKind path_kind(Platform& platform, const std::string& path);

// The owner part of an SDDL text (a piece of it), or none.
std::optional<std::string_view> sddl_owner(std::string_view text);

// The access-entry texts of a DACL text, in order, without parentheses
// (pieces of the input).
std::vector<std::string_view> ace_texts(std::string_view text);

// True when the SDDL text has one of `trustees` as owner and a protected DACL
// with at least one entry, every entry an allowing one for "SY", "BA" or one
// of `trustees`.
bool is_private_sddl(std::string_view text, const std::vector<std::string>& trustees);

// True when the path is a plain directory whose SDDL text is private.
bool is_private_folder(Platform& platform, const std::string& path,
                       const std::vector<std::string>& trustees);

// True when a new directory was made at the path with the descriptor of
// `sddl`; false when something stands there, the parent is missing, or
// anything fails.
bool create_private_folder(Platform& platform, const std::string& path, const std::string& sddl);

// True when the path is, or has been made, a private folder: repaired in
// place (when `repair` is set and the owner is a policy trustee), else moved
// aside and made again. Appends a message for each repair, move or failure.
bool ensure_private_folder(Platform& platform, const std::string& path,
                           const PrivateFolderPolicy& policy, bool repair,
                           std::vector<std::string>& messages);

// Fallback spool folders are named with this prefix.
inline constexpr std::string_view kFallbackPrefix = "Tavrel-Spool-";
inline constexpr size_t kFallbackRandomBytes = 12;
inline constexpr int kFallbackTries = 5;

// True when a folder name counts as a fallback spool folder's (case-sensitive;
// the prefix alone counts).
bool is_fallback_name(std::string_view name);

// "Tavrel-Spool-" and the bytes as 24 lower-case hex digits.
std::string fallback_name(const unsigned char (&bytes)[kFallbackRandomBytes]);

// The last component of a path (after its last '\' or '/').
std::string_view last_component(std::string_view path);

// Where an item moved aside goes: "<name>.moved-<unix seconds>" beside it.
std::string moved_aside_path(std::string_view path, uint64_t unix_seconds);

// Whole Unix seconds of a FILETIME (0 before 1970).
uint64_t unix_seconds_from_filetime(uint64_t filetime);

// Where the messages of one computation go.
enum class MessageRoute {
  LogOnly,      // the normal spool folder
  LogAndEvent,  // a fallback spool folder
  EventOnly,    // no folder
};
MessageRoute message_route(const std::optional<std::string>& outcome);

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

}  // namespace tavrel
