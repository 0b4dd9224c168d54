#pragma once
// The extended-length form in which paths reach the system, so that a path
// may be longer than 260 UTF-16 units (each name within it still at most 255).

#include <string>
#include <string_view>

namespace tavrel {

// An absolute drive path ("X:\..." or "X:/...") as "\\?\X:\...", normalised
// first as the system would: one backslash between names, no "." names, each
// ".." taking away the name before it (never the drive). Every other path
// comes back unchanged: one already in that form, a UNC or device path, a
// relative one, and one with a name ending in a dot or a blank (the plain
// form drops those, the extended form would keep them, so it stays plain).
std::string extended_length_path(std::string_view path);

}  // namespace tavrel
