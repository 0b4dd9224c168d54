/*
 * Brings a folder to the private state a policy asks for by the mildest step that works: keep it,
 * replace its DACL, or move it aside and make a new one. ensure_private_folder tries these in
 * order, and each way to true ends in a fresh privacy test of the path. The caller's messages stay
 * as they were when the folder was already private.
 */
#include "shared/repair.h"

#include "base/path.h"
#include "base/text.h"
#include "shared/acl.h"

namespace tavrel {
namespace {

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
  // Windows lets an owner change permissions at will, so a foreign owner could loosen the new DACL
  // again; such a folder is left to be moved aside.
  if (!owner || !is_trustee(*owner, policy.trustees)) return false;
  if (!platform.security->set_protected_dacl(path, policy.sddl)) return false;
  // Setting the DACL leaves the owner as it was, so the whole rule is tested anew on what now
  // stands there.
  return is_private_folder(platform, path, policy.trustees);
}

}  // namespace

// A failed creation returns before the removal, so an item that already stood at the path isn't
// removed.
bool make_private_folder(Platform& platform, const std::string& path,
                         const PrivateFolderPolicy& policy) {
  if (!create_private_folder(platform, path, policy.sddl)) return false;
  if (is_private_folder(platform, path, policy.trustees)) return true;
  (void)platform.files->remove_directory(path);
  return false;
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
  // A folder that couldn't be kept, a file and a link all go through the move; with nothing there,
  // creation follows directly.
  if (path_kind(platform, path) != PathKind::Missing) {
    // The division drops the milliseconds: 1700000000999 gives 1700000000, and "Tavrel" becomes
    // "Tavrel.moved-1700000000".
    const std::string moved =
        moved_aside_path(path, unix_millis_from_filetime(platform.clock->now_filetime()) / 1000);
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

std::string moved_aside_path(std::string_view path, uint64_t unix_seconds) {
  return sibling_path(path, concat(last_component(path), ".moved-", unix_seconds));
}

}  // namespace tavrel
