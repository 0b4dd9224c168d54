/*
 * Judges from attributes and SDDL text whether a folder is private, and makes folders with a given
 * descriptor. Control runs from is_private_folder, which fetches both facts in one call, through
 * path_kind_of to is_private_sddl, where sddl_owner, ace_texts and split_fields cut the text up.
 * The pieces are views into the caller's string, so that string has to outlive them.
 */
#include "shared/privacy.h"

#include <algorithm>

#include "platform/files.h"
#include "shared/acl.h"

namespace tavrel {
namespace {

// Empty fields are kept so that positions hold: "A;;FA;;;BA" still gives six, with the trustee at
// 5.
std::vector<std::string_view> split_fields(std::string_view entry) {
  std::vector<std::string_view> fields;
  while (true) {
    const size_t semicolon = entry.find(';');
    fields.push_back(entry.substr(0, semicolon));
    if (semicolon == std::string_view::npos) return fields;
    entry.remove_prefix(semicolon + 1);
  }
}

}  // namespace

bool is_trustee(std::string_view text, const std::vector<std::string>& trustees) {
  return std::find(trustees.begin(), trustees.end(), text) != trustees.end();
}

PathKind path_kind_of(std::optional<uint32_t> attributes) {
  if (!attributes) return PathKind::Missing;
  // Both bits are tested because a junction is a directory as well as a reparse point.
  if ((*attributes & kAttributeDirectory) != 0 && (*attributes & kAttributeReparsePoint) == 0) {
    return PathKind::Directory;
  }
  return PathKind::Other;
}

PathKind path_kind(Platform& platform, const std::string& path) {
  return path_kind_of(platform.files->attributes(path));
}

std::optional<std::string_view> sddl_owner(std::string_view text) {
  if (!text.starts_with("O:") || text.size() < 4) return std::nullopt;
  // The owner's first character is never the end tag, so "O:DAD:" gives DA.
  for (size_t i = 3; i + 1 < text.size(); ++i) {
    // In "O:BAG:SYD:P" the scan stops at i = 4 and gives BA.
    if ((text[i] == 'G' || text[i] == 'D') && text[i + 1] == ':') return text.substr(2, i - 2);
  }
  return std::nullopt;
}

std::vector<std::string_view> ace_texts(std::string_view text) {
  std::vector<std::string_view> entries;
  while (!text.empty()) {
    const size_t close = text.find(')');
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
  // The P flag is what cuts off inheritance from the parent, so "AI" alone is refused while "PAI"
  // passes on.
  if (flags.empty() || flags.find('P') == std::string_view::npos) return false;
  // A null DACL lets everybody in, whatever entries a text puts after it; the
  // permission audit reads it so too.
  if (flags.find("NO_ACCESS_CONTROL") != std::string_view::npos) return false;
  if (open == std::string_view::npos) return false;
  const std::vector<std::string_view> entries = ace_texts(dacl.substr(open));
  if (entries.empty()) return false;
  for (const std::string_view entry : entries) {
    const std::vector<std::string_view> fields = split_fields(entry);
    // One entry of another type, such as a deny, or of another shape makes the whole text not
    // private; entries aren't weighed against each other.
    if (fields.size() != 6 || fields[0] != "A") return false;
    const std::string_view trustee = fields[5];
    // SY and BA pass here even when `trustees` leaves them out, although the owner has to be in
    // that list.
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
  // The descriptor is passed with the creation; setting it afterwards would leave a moment with
  // inherited permissions.
  return static_cast<bool>(platform.files->create_directory(path, sddl));
}

}  // namespace tavrel
