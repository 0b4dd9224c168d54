// Printout file names from any title: the first byte chooses how the rest is
// read (even: UTF-8 bytes as they are; odd: little-endian UTF-16 units, lone
// surrogates too, converted as the system's titles are). The stem is checked
// against the file-name rules of Windows, not against the naming code.
#include <array>

#include "base/text.h"
#include "print_service/naming.h"
#include "tests/fuzz/check.h"
#include "tests/fuzz/reference.h"

namespace tavrel::fuzz {
namespace {

constexpr size_t kStemLimit = 120;
constexpr size_t kFileNameUnits = 255;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_forbidden(char32_t c) {
  return std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
}

char32_t ascii_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }

// True when Windows opens the name as a device: the part before the first
// dot, without its trailing spaces, is a reserved name in any case.
bool opens_a_device(std::u32string_view name) {
  std::u32string base;
  for (char32_t c : name.substr(0, name.find(U'.'))) base += ascii_upper(c);
  while (!base.empty() && base.back() == U' ') base.pop_back();
  static constexpr std::array<std::u32string_view, 4> kPlain = {U"CON", U"PRN", U"AUX", U"NUL"};
  for (std::u32string_view reserved : kPlain) {
    if (base == reserved) return true;
  }
  if (base.size() != 4 || (!base.starts_with(U"COM") && !base.starts_with(U"LPT"))) return false;
  const char32_t digit = base[3];
  return (digit >= U'0' && digit <= U'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

void check_file_name(std::string_view name) {
  const std::optional<std::u32string> text = decode_utf8_strict(name);
  check(text.has_value(), "the file name is valid UTF-8");
  check(!opens_a_device(*text), "the file name never opens a device");
  check(utf16_from_utf8(name).size() <= kFileNameUnits, "the file name fits 255 UTF-16 units");
}

}  // namespace

int title(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string title;
  if ((data[0] & 1) != 0) {
    title = utf8_from_utf16(units_from_bytes(data + 1, size - 1));
  } else {
    title.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }

  const std::string stem = printout_file_name(title);
  check(stem == printout_file_name(title), "the stem is deterministic");
  const std::optional<std::u32string> decoded = decode_utf8_strict(stem);
  check(decoded.has_value(), "the stem is valid UTF-8");
  const std::u32string& text = *decoded;
  check(!text.empty(), "the stem is never empty");
  check(text.size() <= kStemLimit, "the stem has at most 120 characters");
  for (char32_t c : text) {
    check(!is_control(c), "the stem holds no control character");
    check(!is_forbidden(c), "the stem holds no forbidden character");
    check(c == U' ' || !is_white_space(c), "the stem's only white space is U+0020");
  }
  check(text.find(U"  ") == std::u32string::npos, "the stem has no run of spaces");
  check(text.front() != U' ' && text.front() != U'.', "the stem starts with neither ' ' nor '.'");
  check(text.back() != U' ' && text.back() != U'.', "the stem ends in neither ' ' nor '.'");
  check(!opens_a_device(text), "the stem never names a device");

  // The names the folder may get: the plain one and numbered ones.
  check_file_name(stem + ".pdf");
  check_file_name(stem + " (2).pdf");
  check_file_name(stem + " (99999).pdf");
  return 0;
}

}  // namespace tavrel::fuzz
