#pragma once
// Text inside the programs is UTF-8; Windows speaks UTF-16. Conversions never
// fail: every invalid sequence becomes U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavrel {

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);

// UTF-8 to UTF-16; every invalid sequence (each maximal invalid subpart)
// becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

// Text from a NUL-terminated UTF-16 string given by the system; null gives "".
std::string string_from_wide_ptr(const char16_t* text);

// The code points of UTF-16 text: each surrogate pair becomes one, an
// unpaired surrogate stays as it is.
std::u32string code_points(std::u16string_view text);

// The code points of UTF-8 text; every invalid sequence (each maximal
// invalid subpart) becomes U+FFFD.
std::u32string code_points_from_utf8(std::string_view text);

// Code points as UTF-8; a surrogate or a value beyond U+10FFFF becomes
// U+FFFD.
std::string utf8_from_code_points(std::u32string_view text);

// True for the characters of the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without the Unicode white space at its start and end.
std::u32string_view trim_white_space(std::u32string_view text);

// True when the UTF-16 text holds no unpaired surrogate.
bool is_valid_utf16(std::u16string_view text);

// Decimal text of a number, no leading zeros.
std::string decimal(uint64_t value);

// Joins texts and numbers (integers in decimal) into one text; the standard
// library here has no std::format.
namespace detail {
inline void append_piece(std::string& out, std::string_view piece) { out += piece; }
inline void append_piece(std::string& out, const char* piece) { out += piece; }
inline void append_piece(std::string& out, char piece) { out += piece; }
template <class N>
requires std::is_integral_v<N> &&
    (!std::is_same_v<N, char>)&&(!std::is_same_v<N, bool>)void append_piece(std::string& out,
                                                                            N number) {
  out += std::to_string(number);
}
}  // namespace detail

template <class... Pieces>
std::string concat(const Pieces&... pieces) {
  std::string out;
  (detail::append_piece(out, pieces), ...);
  return out;
}

// The pieces with `separator` between each two (none before the first or
// after the last).
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

// True when the texts are equal but for the case of ASCII letters; every
// other character must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
bool equal_ignoring_ascii_case(std::u32string_view a, std::u32string_view b);

// Lower-case hexadecimal digits of `size` bytes, two per byte.
std::string hex_digits(const unsigned char* bytes, size_t size);

// The OS error text: "<message> (os error <code>)", the message with its
// trailing white space removed and the code as a signed 32-bit number.
// `message` is the system's message for the code when it had one.
std::string os_error_text_from(uint32_t code, std::u16string_view message);

// The OS error text when the system had no message: the look-up's own error.
std::string os_error_text_unknown(uint32_t looked_up_code, uint32_t original_code,
                                  uint32_t lookup_error);

// The OS error text when the system's message was not valid UTF-16.
std::string os_error_text_invalid(uint32_t looked_up_code, uint32_t original_code);

}  // namespace tavrel
