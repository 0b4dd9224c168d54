#pragma once
// Folders that only SYSTEM and Administrators can use: the privacy rule on
// SDDL text, what stands at a path, and making a folder with a given
// descriptor. The setup program uses them too.

#include <cstdint>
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

// True when `text` is one of `trustees`.
bool is_trustee(std::string_view text, const std::vector<std::string>& trustees);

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

}  // namespace tavrel
