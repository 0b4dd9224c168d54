/*
 * Picks the folder where printouts are kept, judging from attributes and SDDL text whether a
 * folder may be used. compute_spool_folder drives it: it puts the data folder and then the spool
 * folder inside it in order through ensure_private_folder, and turns to a randomly named fallback
 * when either fails. Whether found, repaired or just made, a folder is accepted only after
 * is_private_folder has read it back from the file system. Nothing is logged here; texts gather in
 * the caller's messages vector, and message_route tells from the outcome where they go.
 */
#include "shared/folder.h"

#include <algorithm>

#include "base/text.h"
#include "platform/files.h"
#include "shared/acl.h"

namespace tavrel {
namespace {

bool is_trustee(std::string_view text, const std::vector<std::string>& trustees) {
  return std::find(trustees.begin(), trustees.end(), text) != trustees.end();
}

// Empty fields are kept so that positions stay fixed: "A;OICI;FA;;;SY" gives six fields, with the
// type at 0 and the trustee at 5. The pieces point into the entry's text and last no longer than
// it does.
std::vector<std::string_view> split_fields(std::string_view entry) {
  std::vector<std::string_view> fields;
  while (true) {
    const size_t semicolon = entry.find(';');
    fields.push_back(entry.substr(0, semicolon));
    if (semicolon == std::string_view::npos) return fields;
    entry.remove_prefix(semicolon + 1);
  }
}

// Made where nothing stood and then private: a folder this code may use.
// A folder just made that fails the test is removed again (it is empty), so
// repeated computations leave nothing behind.
bool make_private_folder(Platform& platform, const std::string& path,
                         const PrivateFolderPolicy& policy) {
  // Creation fails when something already stands at the path, and this return comes before the
  // removal below, so that item isn't touched.
  if (!create_private_folder(platform, path, policy.sddl)) return false;
  // The descriptor is read back because a volume without permissions, such as FAT, ignores the one
  // given at creation.
  if (is_private_folder(platform, path, policy.trustees)) return true;
  (void)platform.files->remove_directory(path);
  return false;
}

// Gives the folder the policy's DACL when its owner is a policy trustee.
bool repair_in_place(Platform& platform, const std::string& path,
                     const PrivateFolderPolicy& policy) {
  // The owner of the folder itself: a junction swapped in would otherwise
  // lend its target's owner, and the repair would close that target.
  const std::optional<PathSecurity> facts = platform.files->attributes_and_security(path);
  if (!facts || path_kind_of(facts->attributes) != PathKind::Directory || !facts->sddl) {
    return false;
  }
  const std::optional<std::string>& sddl = facts->sddl;
  const std::optional<std::string_view> owner = sddl_owner(*sddl);
  // An owner can rewrite a folder's DACL whatever it says, so a new DACL under a foreign owner
  // would shut nobody out for good.
  if (!owner || !is_trustee(*owner, policy.trustees)) return false;
  if (!platform.security->set_protected_dacl(path, policy.sddl)) return false;
  return is_private_folder(platform, path, policy.trustees);
}

std::optional<std::string> find_fallback(Platform& platform, const std::string& program_data,
                                         const PrivateFolderPolicy& policy) {
  // A listing that fails part-way still gives the entries read before.
  const auto entries = platform.files->list_until_failure(program_data);
  if (!entries) return std::nullopt;
  for (const DirEntry& entry : *entries) {
    if (!is_fallback_name(entry.name)) continue;
    std::string path = join_path(program_data, entry.name);
    // The name proves nothing, since ordinary users can by default create folders under
    // ProgramData. The first match that also passes the privacy test is taken, so repeated
    // computations reuse one folder instead of adding more.
    if (is_private_folder(platform, path, policy.trustees)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> make_fallback(Platform& platform, const std::string& program_data,
                                         const PrivateFolderPolicy& policy) {
  for (int attempt = 0; attempt < kFallbackTries; ++attempt) {
    unsigned char bytes[kFallbackRandomBytes] = {};
    // Each try draws fresh bytes, so a name that is taken isn't simply tried again. Without random
    // bytes the search ends at once, as the zeroed buffer would give a predictable name.
    if (!platform.random->fill(bytes, sizeof bytes)) return std::nullopt;
    std::string path = join_path(program_data, fallback_name(bytes));
    if (make_private_folder(platform, path, policy)) return path;
  }
  return std::nullopt;
}

}  // namespace

PathKind path_kind_of(std::optional<uint32_t> attributes) {
  if (!attributes) return PathKind::Missing;
  // A junction carries both bits and so counts as Other, which makes ensure_private_folder move it
  // aside rather than use what it leads to.
  if ((*attributes & kAttributeDirectory) != 0 && (*attributes & kAttributeReparsePoint) == 0) {
    return PathKind::Directory;
  }
  return PathKind::Other;
}

PathKind path_kind(Platform& platform, const std::string& path) {
  return path_kind_of(platform.files->attributes(path));
}

// Takes the text between "O:" and the next "G:" or "D:": "O:SYG:SYD:P" stops at i = 4 and gives
// SY. An owner with no group or DACL part after it gives none.
std::optional<std::string_view> sddl_owner(std::string_view text) {
  if (!text.starts_with("O:") || text.size() < 4) return std::nullopt;
  // The owner's first character is never the end tag, so "O:DAD:" gives DA.
  for (size_t i = 3; i + 1 < text.size(); ++i) {
    if ((text[i] == 'G' || text[i] == 'D') && text[i + 1] == ':') return text.substr(2, i - 2);
  }
  return std::nullopt;
}

std::vector<std::string_view> ace_texts(std::string_view text) {
  std::vector<std::string_view> entries;
  while (!text.empty()) {
    const size_t close = text.find(')');
    // With no closing parenthesis left, the rest of the text is the last piece; it is kept rather
    // than dropped, so is_private_sddl still judges it.
    std::string_view piece = text.substr(0, close);
    while (piece.starts_with('(')) piece.remove_prefix(1);
    if (!piece.empty()) entries.push_back(piece);
    if (close == std::string_view::npos) break;
    text.remove_prefix(close + 1);
  }
  return entries;
}

bool is_private_sddl(std::string_view text, const std::vector<std::string>& trustees) {
  const std::optional<std::string_view> owner = sddl_owner(text);
  if (!owner || trustees.empty() || !is_trustee(*owner, trustees)) return false;
  const size_t dacl_at = text.find("D:");
  if (dacl_at == std::string_view::npos) return false;
  const std::string_view dacl = text.substr(dacl_at + 2);
  const size_t open = dacl.find('(');
  const std::string_view flags = dacl.substr(0, open);
  // P marks the DACL as protected. Without it the parent's entries can flow in, so "D:AI(" is
  // refused here while "D:PAI(" goes on to the entries.
  if (flags.empty() || flags.find('P') == std::string_view::npos) return false;
  if (open == std::string_view::npos) return false;
  const std::vector<std::string_view> entries = ace_texts(dacl.substr(open));
  if (entries.empty()) return false;
  for (const std::string_view entry : entries) {
    const std::vector<std::string_view> fields = split_fields(entry);
    // Deny and object entries are refused too, as is an entry with a seventh field such as a
    // condition: other forms fail rather than being interpreted.
    if (fields.size() != 6 || fields[0] != "A") return false;
    const std::string_view trustee = fields[5];
    // Trustees are compared as text, so an account written as a full SID matches only when the
    // list holds that same spelling. The rights in field 2 aren't looked at, only who is let in.
    if (trustee != "SY" && trustee != "BA" && !is_trustee(trustee, trustees)) return false;
  }
  return true;
}

bool is_private_folder(Platform& platform, const std::string& path,
                       const std::vector<std::string>& trustees) {
  // Both from one handle on the path itself: read apart, a folder swapped
  // for a junction between the two reads would lend it its target's security.
  const std::optional<PathSecurity> facts = platform.files->attributes_and_security(path);
  if (!facts || path_kind_of(facts->attributes) != PathKind::Directory) return false;
  return facts->sddl && is_private_sddl(*facts->sddl, trustees);
}

bool create_private_folder(Platform& platform, const std::string& path, const std::string& sddl) {
  return static_cast<bool>(platform.files->create_directory(path, sddl));
}

bool ensure_private_folder(Platform& platform, const std::string& path,
                           const PrivateFolderPolicy& policy, bool repair,
                           std::vector<std::string>& messages) {
  if (path_kind(platform, path) == PathKind::Directory) {
    if (is_private_folder(platform, path, policy.trustees)) return true;
    if (repair && repair_in_place(platform, path, policy)) {
      messages.push_back(
          concat(path, " let other users in; now only SYSTEM and Administrators can use it"));
      return true;
    }
  }
  // The path is looked at again, as it may have changed since the first test. A missing path skips
  // the move; unreadable attributes count as missing too, and then creation decides.
  if (path_kind(platform, path) != PathKind::Missing) {
    const std::string moved =
        moved_aside_path(path, unix_seconds_from_filetime(platform.clock->now_filetime()));
    // A rename moves a link or junction itself, never what it leads to.
    if (!platform.files->move(path, moved)) {
      messages.push_back(concat(path,
                                " isn't only SYSTEM's and Administrators' (its owner, its "
                                "permissions, or a link to elsewhere), and it couldn't be moved "
                                "aside, so it isn't used"));
      return false;
    }
    messages.push_back(concat(path,
                              " wasn't only SYSTEM's and Administrators' (its owner, its "
                              "permissions, or a link to elsewhere): moved to ",
                              moved, " and made again"));
  }
  if (make_private_folder(platform, path, policy)) return true;
  messages.push_back(
      concat(path, " couldn't be made with permissions for SYSTEM and Administrators only"));
  return false;
}

bool is_fallback_name(std::string_view name) { return name.starts_with(kFallbackPrefix); }

std::string fallback_name(const unsigned char (&bytes)[kFallbackRandomBytes]) {
  return concat(kFallbackPrefix, hex_digits(bytes, kFallbackRandomBytes));
}

std::string_view last_component(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string moved_aside_path(std::string_view path, uint64_t unix_seconds) {
  const std::string_view name = last_component(path);
  // For "C:\ProgramData\Tavrel" this is "C:\ProgramData\": the separator stays with the parent, so
  // none is added below and the item stays in the same folder.
  const std::string_view parent = path.substr(0, path.size() - name.size());
  return concat(parent, name, ".moved-", unix_seconds);
}

uint64_t unix_seconds_from_filetime(uint64_t filetime) {
  // A FILETIME counts ticks of 100 nanoseconds, ten million to a second, so 25,000,000 ticks past
  // the epoch give 2. The comparison keeps the unsigned subtraction from wrapping round.
  return filetime < kUnixEpochFiletime ? 0 : (filetime - kUnixEpochFiletime) / 10'000'000;
}

MessageRoute message_route(const std::optional<std::string>& outcome) {
  if (!outcome) return MessageRoute::EventOnly;
  return is_fallback_name(last_component(*outcome)) ? MessageRoute::LogAndEvent
                                                    : MessageRoute::LogOnly;
}

// spool_folder calls this with the cache lock held, so messages are handed back instead of logged:
// log_message would ask for the folder and take the same lock again.
std::optional<std::string> compute_spool_folder(Platform& platform,
                                                std::vector<std::string>& messages) {
  // Used unchanged when set, even when empty.
  const std::string program_data =
      platform.environment->variable("ProgramData").value_or("C:\\ProgramData");
  const PrivateFolderPolicy policy;
  const std::string data_folder = join_path(program_data, "Tavrel");
  const std::string spool = join_path(data_folder, "Spool");
  // The order matters: the spool folder lies inside the data folder, so the parent comes first,
  // and a failure there skips the second call. Only the data folder may be repaired in place; a
  // spool folder that fails the test is moved aside with its contents and made afresh.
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
  // Built on first use, and once only even when threads race for it, as C++ guarantees for local
  // statics.
  static SpoolFolderCache cache;
  return cache;
}

}  // namespace tavrel
