/*
 * Chooses which installed version's program to run. select_cli_program first follows the version
 * named in current.txt; if that file cannot be read, holds no usable value or names a version
 * without the program, it scans the versions folder for the highest numbered one that has it.
 * Folder names are compared as lists of numbers, not as text.
 */
#include "launcher/version.h"

#include <algorithm>
#include <memory>

#include "base/path.h"
#include "base/text.h"

namespace tavrel {
namespace {

constexpr std::string_view kProgramName = "tavrel-cli.exe";

// `ok` becomes true only after the end of the file is reached. A read that fails midway drops the
// bytes gathered so far, and `ok` tells that case from an empty file, which also gives no bytes.
std::string read_whole(Files& files, const std::string& path, bool& ok) {
  ok = false;
  auto file = files.open_read(path);
  if (!file) return {};
  std::string bytes;
  char buffer[4096];
  for (;;) {
    auto got = (*file)->read(buffer, sizeof buffer);
    if (!got) return {};
    if (*got == 0) break;
    bytes.append(buffer, *got);
  }
  ok = true;
  return bytes;
}

}  // namespace

std::optional<std::string> current_version_value(std::string_view bytes) {
  // Valid UTF-8 is exactly what survives the round trip unchanged, so the
  // code points give the same bytes back.
  if (utf8_from_utf16(utf16_from_utf8(bytes)) != bytes) return std::nullopt;
  const std::u32string points = code_points_from_utf8(bytes);
  // A value of "1.2" with a line break after it gives "1.2". A byte-order mark is not white space
  // here, so with a mark, a blank and "1.2" the trim stops at the mark and the blank stays in the
  // result.
  std::u32string_view value = trim_white_space(points);
  // Byte-order marks go only after the white space; what follows them stays.
  while (value.starts_with(U'\uFEFF')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  return utf8_from_code_points(value);
}

std::optional<std::vector<uint64_t>> parse_version_name(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.' ||
      name.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<uint64_t> numbers;
  size_t start = 0;
  for (;;) {
    // When no dot is left, find gives npos, and min turns that into the end of the name. The last
    // part is then cut correctly and the test below ends the loop.
    const size_t dot = std::min(name.find('.', start), name.size());
    const std::string_view part = name.substr(start, dot - start);
    if (part.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      // Tested before the multiplication, since unsigned arithmetic would wrap unnoticed:
      // 18446744073709551615 is still accepted, and one more is refused.
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    numbers.push_back(value);
    if (dot == name.size()) return numbers;
    start = dot + 1;
  }
}

std::vector<uint64_t> pad_version_numbers(std::vector<uint64_t> numbers, size_t length) {
  if (numbers.size() < length) numbers.resize(length, 0);
  return numbers;
}

bool is_newer_version(const std::vector<uint64_t>& candidate, const std::vector<uint64_t>& best) {
  const size_t length = std::max(candidate.size(), best.size());
  const std::vector<uint64_t> a = pad_version_numbers(candidate, length);
  const std::vector<uint64_t> b = pad_version_numbers(best, length);
  // The arguments are swapped on purpose: "best is less than candidate" means the candidate is
  // newer. 1.10 beats 1.9, and 1.2 against 1.2.0 is a tie after padding, which gives false.
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

std::optional<std::string> select_cli_program(Files& files, const std::string& install_folder) {
  const std::string versions = resolve_path(install_folder, "versions");

  bool read = false;
  const std::string bytes = read_whole(files, resolve_path(install_folder, "current.txt"), read);
  if (read) {
    if (auto value = current_version_value(bytes)) {
      std::string program = resolve_path(resolve_path(versions, *value), std::string(kProgramName));
      if (files.is_file(program)) return program;
    }
  }

  // A listing that fails part-way still counts with what it gave.
  auto entries = files.list_until_failure(versions);
  if (!entries) return std::nullopt;
  struct Candidate {
    std::vector<uint64_t> numbers;
    std::string program;
  };
  std::unique_ptr<Candidate> best;
  for (const DirEntry& entry : *entries) {
    if (entry.name == "." || entry.name == "..") continue;
    auto numbers = parse_version_name(entry.name);
    if (!numbers) continue;
    std::string program =
        resolve_path(resolve_path(versions, entry.name), std::string(kProgramName));
    // Checked before the comparison, so a higher version folder that lacks the program cannot
    // displace a lower one that has it.
    if (!files.is_file(program)) continue;
    // Only a strictly newer version replaces the best, so of two equal ones, such as "1.2" and
    // "1.2.0", the first listed stays.
    if (!best || is_newer_version(*numbers, best->numbers)) {
      best = std::make_unique<Candidate>(Candidate{std::move(*numbers), std::move(program)});
    }
  }
  if (!best) return std::nullopt;
  return std::move(best->program);
}

}  // namespace tavrel
