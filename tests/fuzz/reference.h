#pragma once
// Plain reference readings of Unicode text, written from the Unicode tables
// rather than from the product's code, so that the fuzz targets compare two
// independent readings.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::fuzz {

inline constexpr char32_t kReplacement = 0xFFFD;

// The code points of well-formed UTF-8; none for any ill-formed byte.
std::optional<std::u32string> decode_utf8_strict(std::string_view bytes);

// The code points of UTF-8 with one U+FFFD for each maximal subpart of an
// ill-formed sequence (the longest start of a well-formed sequence, or one
// byte when not even the first byte can start one).
std::u32string decode_utf8_replacing(std::string_view bytes);

// The code points of UTF-16 with one U+FFFD for each unpaired surrogate.
std::u32string decode_utf16_replacing(std::u16string_view units);

// True when no surrogate is unpaired.
bool is_well_formed_utf16(std::u16string_view units);

std::string encode_utf8(std::u32string_view text);
std::u16string encode_utf16(std::u32string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

}  // namespace tavrel::fuzz
