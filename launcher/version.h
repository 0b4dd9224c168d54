#pragma once
// Which installed version the launcher runs: the value of current.txt, the
// version-name rule and the comparison of versions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tavrel {

// The value named by current.txt's bytes: trimmed of Unicode white space,
// then of every U+FEFF at its start. None for bytes that are not UTF-8 or a
// value that ends up empty.
std::optional<std::string> current_version_value(std::string_view bytes);

// The numbers of a version name ("1.10.0"): parts of ASCII digits split at
// '.', each at most 2^64-1. None when the name is no version name.
std::optional<std::vector<uint64_t>> parse_version_name(std::string_view name);

// `numbers` with zeros appended up to `length` (never below its own).
std::vector<uint64_t> pad_version_numbers(std::vector<uint64_t> numbers, size_t length);

// True only when `candidate` is strictly greater than `best` (missing parts
// count as 0, so 1.2 equals 1.2.0).
bool is_newer_version(const std::vector<uint64_t>& candidate, const std::vector<uint64_t>& best);

// The tavrel-cli.exe to run from the install folder: current.txt's value when
// it names a program, else the newest version folder holding one (the first
// listed of equal versions); none when there is neither.
std::optional<std::string> select_cli_program(Files& files, const std::string& install_folder);

}  // namespace tavrel
