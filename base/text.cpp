/*
 * Converts between UTF-8, UTF-16 and code points, and builds short texts such as OS error messages
 * on top of that. UTF-8 is decoded in one place, utf16_from_utf8, and code_points_from_utf8 goes
 * through it, so both treat broken input alike. UTF-8 is written through append_utf8, which checks
 * nothing: its callers replace surrogates and values that are too large before they call it.
 */
#include "base/text.h"

namespace tavrel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The caller must pass neither a surrogate nor a value above 0x10FFFF. The first byte carries the
// length mark and the top bits, each later byte six more bits: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // What remains after the subtraction fits in 20 bits, ten for each half: U+1F600 leaves
    // 0xF600, which gives D83D and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The reverse of the split in append_utf16: D83D and DE00 give 0x1F600 again. Callers test both
// halves with is_high and is_low first, as other units would give a meaningless number.
char32_t paired(char16_t high, char16_t low) {
  return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (low - 0xDC00);
}

template <class Char>
bool equal_ignoring_case_of_ascii(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  // Equal lengths also make it valid to index b with a's positions below.
  if (a.size() != b.size()) return false;
  const auto lower = [](Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string trim_end(std::string text) {
  while (!text.empty()) {
    const char c = text.back();
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') break;
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // The bound is tested before the next unit is read, so a high surrogate at the very end falls
    // through to the replacement.
    if (is_high(u) && i + 1 < text.size() && is_low(text[i + 1])) {
      append_utf8(out, paired(u, text[i + 1]));
      ++i;
    } else if (is_high(u) || is_low(u)) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out += static_cast<char16_t>(b0);
      ++i;
      continue;
    }
    size_t need = 0;
    char32_t c = 0;
    // The first byte narrows this range where needed: below A0 after E0, or below 90 after F0, the
    // character would have a shorter encoding, and above 8F after F4 it would pass U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1, c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2, c = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3, c = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and everything from F5 up cannot start a sequence; each
      // is replaced on its own and one byte is consumed.
      append_utf16(out, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (size_t k = 0; k < need; ++k, ++j) {
      if (j >= text.size()) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(text[j]);
      const unsigned char min = k == 0 ? lo : 0x80;
      const unsigned char max = k == 0 ? hi : 0xBF;
      if (b < min || b > max) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    // A broken sequence is replaced once for its valid beginning (the maximal
    // subpart); decoding starts again at the byte that broke it.
    append_utf16(out, ok ? c : kReplacement);
    // For E2 82 41 the third byte fails, so j points at 41: the output is one U+FFFD and then "A".
    // As j is at least i + 1, the loop moves forward even when the second byte is already wrong.
    i = j;
  }
  return out;
}

std::string string_from_wide_ptr(const char16_t* text) {
  // The null test has to come first, because a string_view made from a null pointer is undefined
  // behaviour.
  if (text == nullptr) return {};
  return utf8_from_utf16(std::u16string_view(text));
}

std::u32string code_points(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_high(text[i]) && i + 1 < text.size() && is_low(text[i + 1])) {
      out += paired(text[i], text[i + 1]);
      ++i;
    } else {
      // An unpaired surrogate passes through here as its own value; utf8_from_code_points turns it
      // into U+FFFD if the text is encoded later.
      out += text[i];
    }
  }
  return out;
}

std::u32string code_points_from_utf8(std::string_view text) {
  // Characters beyond U+FFFF become a surrogate pair in the first step and are joined again in the
  // second. The first step writes no unpaired surrogate, so the result holds none.
  return code_points(utf16_from_utf8(text));
}

std::string utf8_from_code_points(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    const bool valid = c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
    append_utf8(out, valid ? c : kReplacement);
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::u32string_view trim_white_space(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_valid_utf16(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // A low surrogate is accepted only here, directly after its high one, and skipped with it; one
    // met on its own fails below.
    if (is_high(text[i]) && i + 1 < text.size() && is_low(text[i + 1])) {
      ++i;
    } else if (is_high(text[i]) || is_low(text[i])) {
      return false;
    }
  }
  return true;
}

std::string decimal(uint64_t value) { return std::to_string(value); }

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return equal_ignoring_case_of_ascii(a, b);
}

bool equal_ignoring_ascii_case(std::u32string_view a, std::u32string_view b) {
  return equal_ignoring_case_of_ascii(a, b);
}

std::string hex_digits(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // The high half comes first, so the byte 0x0A gives "0a".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string os_error_text_from(uint32_t code, std::u16string_view message) {
  // System messages commonly end in a line break, which would otherwise split the text before the
  // code. The cast makes large codes negative: 0x80070005 is written as -2147024891.
  return concat(trim_end(utf8_from_utf16(message)), " (os error ", static_cast<int32_t>(code), ")");
}

std::string os_error_text_unknown(uint32_t looked_up_code, uint32_t original_code,
                                  uint32_t lookup_error) {
  // The code looked up is written unsigned and the original one signed, so 0x80070005 passed as
  // both shows as 2147942405 first and -2147024891 last.
  return concat("OS Error ", looked_up_code, " (FormatMessageW() returned error ", lookup_error,
                ") (os error ", static_cast<int32_t>(original_code), ")");
}

std::string os_error_text_invalid(uint32_t looked_up_code, uint32_t original_code) {
  return concat("OS Error ", looked_up_code,
                " (FormatMessageW() returned invalid UTF-16) (os error ",
                static_cast<int32_t>(original_code), ")");
}

}  // namespace tavrel
