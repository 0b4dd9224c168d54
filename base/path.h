#pragma once
// Windows paths as UTF-8 text: '\' and '/' both separate components.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// `folder` joined with `name` by one backslash (none when `folder` is empty
// or already ends in a separator).
std::string join_path(const std::string& folder, const std::string& name);

// `value` taken as Windows takes it against `base`: a value with a drive
// ("D:\x", "D:x") or a UNC value stands alone, a rooted one ("\x") goes on
// `base`'s root ("C:" or "\\server\share"), any other is joined to `base`.
std::string resolve_path(const std::string& base, const std::string& value);

// The folder a path lies in; none for a root ("C:\", "\") or a bare name.
// A drive root keeps its separator: the folder of "C:\x" is "C:\".
std::optional<std::string> parent_path(std::string_view path);

// The last component of a path (after its last separator); the whole path
// when it has none.
std::string_view last_component(std::string_view path);

// The path of `name` in the folder that `path` lies in (`path`'s last
// component replaced).
std::string sibling_path(std::string_view path, std::string_view name);

// True for '\' and '/', which both separate components.
bool is_path_separator(char c);

// True for "X:\..." and "X:/...": a drive letter, a colon and a separator.
bool is_drive_path(std::string_view path);

// True for "X:\..." (a drive letter, a colon and a separator) and for
// "\\server\..." (two separators): the path names a place without a current
// folder to start from.
bool is_absolute_path(std::string_view path);

}  // namespace tavrel
