#include "launcher/version.h"

#include <algorithm>
#include <memory>

#include "base/text.h"

namespace tavrel {
namespace {

constexpr std::string_view kProgramName = "tavrel-cli.exe";

bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point starting at `text[i]` of valid UTF-8, and its length.
char32_t decode_at(std::string_view text, size_t i, size_t& length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char first = byte(0);
  if (first < 0x80) {
    length = 1;
    return first;
  }
  length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  char32_t c = first & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (byte(k) & 0x3F);
  return c;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The root of an absolute path: "C:" or "\\server\share".
std::string root_of(const std::string& path) {
  if (has_drive(path)) return path.substr(0, 2);
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    size_t end = 2;
    for (int separators = 0; end < path.size(); ++end) {
      if (is_separator(path[end]) && ++separators == 2) break;
    }
    return path.substr(0, end);
  }
  return {};
}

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
  // Valid UTF-8 is exactly what survives the round trip unchanged.
  if (utf8_from_utf16(utf16_from_utf8(bytes)) != bytes) return std::nullopt;
  size_t start = 0;
  size_t end = bytes.size();
  size_t length = 0;
  while (start < end && is_white(decode_at(bytes, start, length))) start += length;
  while (end > start) {
    size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(bytes[back]) & 0xC0) == 0x80) --back;
    if (!is_white(decode_at(bytes, back, length))) break;
    end = back;
  }
  // Byte-order marks go only after the white space; what follows them stays.
  while (start < end && decode_at(bytes, start, length) == 0xFEFF) start += length;
  if (start == end) return std::nullopt;
  return std::string(bytes.substr(start, end - start));
}

std::optional<std::vector<uint64_t>> parse_version_name(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.' ||
      name.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<uint64_t> numbers;
  size_t start = 0;
  for (;;) {
    const size_t dot = std::min(name.find('.', start), name.size());
    const std::string_view part = name.substr(start, dot - start);
    if (part.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      const uint64_t digit = static_cast<uint64_t>(c - '0');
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
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

std::string join_windows_path(const std::string& base, const std::string& value) {
  if (has_drive(value)) return value;
  if (value.size() >= 2 && is_separator(value[0]) && is_separator(value[1])) return value;
  if (!value.empty() && is_separator(value[0])) return root_of(base) + value;
  if (base.empty() || is_separator(base.back())) return base + value;
  return base + "\\" + value;
}

std::optional<std::string> select_cli_program(Files& files, const std::string& install_folder) {
  const std::string versions = join_windows_path(install_folder, "versions");

  bool read = false;
  const std::string bytes =
      read_whole(files, join_windows_path(install_folder, "current.txt"), read);
  if (read) {
    if (auto value = current_version_value(bytes)) {
      std::string program =
          join_windows_path(join_windows_path(versions, *value), std::string(kProgramName));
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
        join_windows_path(join_windows_path(versions, entry.name), std::string(kProgramName));
    if (!files.is_file(program)) continue;
    if (!best || is_newer_version(*numbers, best->numbers)) {
      best = std::make_unique<Candidate>(Candidate{std::move(*numbers), std::move(program)});
    }
  }
  if (!best) return std::nullopt;
  return std::move(best->program);
}

}  // namespace tavrel
