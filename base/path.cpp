/*
 * Works on Windows paths purely as text, without asking the file system. resolve_path sorts a
 * value into absolute, rooted or relative and builds on root_of or join_path accordingly, while
 * parent_path, last_component and sibling_path cut at the last separator. Dot components and
 * existing separators are left as they are.
 */
#include "base/path.h"

namespace tavrel {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && is_ascii_letter(path[0]);
}

bool is_unc(std::string_view path) {
  return path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1]);
}

// The root of an absolute path: "C:" or "\\server\share".
std::string root_of(const std::string& path) {
  if (has_drive(path)) return path.substr(0, 2);
  if (is_unc(path)) {
    size_t end = 2;
    // Counting starts after the two leading separators, and the second one found ends the root:
    // "\\srv\data\x" stops at index 10 and gives "\\srv\data". With fewer separators the whole
    // path is the root.
    for (int separators = 0; end < path.size(); ++end) {
      if (is_path_separator(path[end]) && ++separators == 2) break;
    }
    return path.substr(0, end);
  }
  return {};
}

}  // namespace

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (is_path_separator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

std::string resolve_path(const std::string& base, const std::string& value) {
  // UNC values must be caught here, since they also begin with a separator and would otherwise be
  // put on the base's root below.
  if (has_drive(value) || is_unc(value)) return value;
  if (!value.empty() && is_path_separator(value[0])) return root_of(base) + value;
  return join_path(base, value);
}

std::optional<std::string> parent_path(std::string_view path) {
  const size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view name = path.substr(last + 1);
  // A root ("C:\", "\") has no folder above it.
  if (name.empty()) return std::nullopt;
  std::string_view folder = path.substr(0, last);
  // "C:" alone means the current folder of that drive, not its root, so the separator is kept.
  if (folder.size() == 2 && folder[1] == ':') folder = path.substr(0, last + 1);
  if (folder.empty()) folder = path.substr(0, 1);  // "\x" lies in "\"
  return std::string(folder);
}

std::string_view last_component(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string sibling_path(std::string_view path, std::string_view name) {
  // Cutting by length keeps the separator as it was written, and a bare name is cut away whole,
  // leaving just `name`.
  std::string out(path.substr(0, path.size() - last_component(path).size()));
  out += name;
  return out;
}

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_path(std::string_view path) {
  return path.size() >= 3 && has_drive(path) && is_path_separator(path[2]);
}

bool is_absolute_path(std::string_view path) {
  // The length test keeps two lone separators, with no server name after them, from counting as
  // absolute.
  return is_drive_path(path) || (path.size() >= 3 && is_unc(path));
}

}  // namespace tavrel
