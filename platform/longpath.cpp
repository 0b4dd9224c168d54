/*
 * Splits a drive path into views of its names, resolves them on a stack and joins what remains.
 */
#include "platform/longpath.h"

#include <vector>

#include "base/path.h"

namespace tavrel {

std::string extended_length_path(std::string_view path) {
  if (!is_drive_path(path)) return std::string(path);
  std::vector<std::string_view> names;
  std::string_view rest = path.substr(3);
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !is_path_separator(rest[end])) ++end;
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // An empty stack means the drive root, so C:\a\..\..\b gives \\?\C:\b.
      if (!names.empty()) names.pop_back();
      continue;
    }
    // Must follow the checks for "." and "..", which end in a dot themselves.
    if (name.back() == '.' || name.back() == ' ') return std::string(path);
    names.push_back(name);
  }
  std::string out = "\\\\?\\";
  out += path.substr(0, 2);
  out += '\\';
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '\\';
    out += names[i];
  }
  return out;
}

}  // namespace tavrel
