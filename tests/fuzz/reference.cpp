/*
 * Decodes, encodes and judges Unicode text one code point at a time, in the plainest way. Both
 * UTF-8 decoders walk the bytes through next, which tries each row of the table of well-formed
 * sequences; the strict one gives up at the first sequence that isn't whole, the other puts in a
 * replacement and goes on. The encoders turn the decoded code points back into bytes or units, so
 * that a conversion can be compared with decoding followed by encoding.
 */
#include "tests/fuzz/reference.h"

#include <cstdint>

namespace tavrel::fuzz {
namespace {

struct ByteRange {
  uint8_t low;
  uint8_t high;
};

// Only the first `length` ranges count; the rest are zero and must not be matched against.
struct WellFormed {
  size_t length;
  ByteRange bytes[4];
};

// The well-formed UTF-8 byte sequences, row by row as the Unicode standard
// tabulates them.
constexpr WellFormed kWellFormed[] = {
    {1, {{0x00, 0x7F}}},
    {2, {{0xC2, 0xDF}, {0x80, 0xBF}}},
    {3, {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}},
    {3, {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

// How many bytes from `at` match the start of one row, at most its length.
size_t matched(std::string_view bytes, size_t at, const WellFormed& row) {
  size_t n = 0;
  while (n < row.length && at + n < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[at + n]);
    if (b < row.bytes[n].low || b > row.bytes[n].high) break;
    ++n;
  }
  return n;
}

char32_t value_of(std::string_view bytes, size_t at, size_t length) {
  // Indexed by sequence length, this strips the length bits from the lead byte. E2 82 AC: E2 gives
  // 2, adding 82 gives 0x82, adding AC gives 0x20AC.
  static constexpr uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<uint8_t>(bytes[at]) & kLeadMask[length];
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<uint8_t>(bytes[at + k]) & 0x3F);
  return c;
}

// The next code point from `at`: its value and length, or U+FFFD and the
// length of the maximal subpart; `whole` tells which.
char32_t next(std::string_view bytes, size_t at, size_t& length, bool& whole) {
  // The longest partial match over the rows is the maximal subpart. E2 82 41 gives 2, so one
  // replacement covers E2 82 and 41 is read next; ED A0 80 gives 1, then A0 and 80 start no row
  // and are replaced one by one.
  size_t best = 0;
  for (const WellFormed& row : kWellFormed) {
    const size_t n = matched(bytes, at, row);
    if (n == row.length) {
      length = n;
      whole = true;
      return value_of(bytes, at, n);
    }
    if (n > best) best = n;
  }
  // At least one byte is consumed, or the decoders' loops would never end.
  length = best == 0 ? 1 : best;
  whole = false;
  return kReplacement;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  const size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  static constexpr uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  char bytes[4];
  // Fills the bytes from the last to the second, six bits each, leaving the lead byte's bits in c.
  // U+20AC gives AC, then 82, and the 2 left over makes E2.
  for (size_t k = length; k-- > 1;) {
    bytes[k] = static_cast<char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  bytes[0] = static_cast<char>(kLead[length] | c);
  out.append(bytes, length);
}

bool is_high_surrogate(char16_t u) { return (u & 0xFC00) == 0xD800; }
bool is_low_surrogate(char16_t u) { return (u & 0xFC00) == 0xDC00; }

}  // namespace

std::optional<std::u32string> decode_utf8_strict(std::string_view bytes) {
  std::u32string out;
  for (size_t at = 0; at < bytes.size();) {
    size_t length = 0;
    bool whole = false;
    const char32_t c = next(bytes, at, length, whole);
    if (!whole) return std::nullopt;
    out += c;
    at += length;
  }
  return out;
}

std::u32string decode_utf8_replacing(std::string_view bytes) {
  std::u32string out;
  for (size_t at = 0; at < bytes.size();) {
    size_t length = 0;
    bool whole = false;
    out += next(bytes, at, length, whole);
    at += length;
  }
  return out;
}

std::u32string decode_utf16_replacing(std::u16string_view units) {
  std::u32string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      // D83D DE00: 0x3D shifted by ten is 0xF400, and with 0x10000 and 0x200 added that is
      // U+1F600.
      out += 0x10000 + ((char32_t{u} & 0x3FF) << 10) + (units[i + 1] & 0x3FF);
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      // Takes one unit only, so whatever follows a lone high surrogate is still read on its own.
      out += kReplacement;
    } else {
      out += u;
    }
  }
  return out;
}

bool is_well_formed_utf16(std::u16string_view units) {
  // Every surrogate must be half of an adjacent high-low pair.
  for (size_t i = 0; i < units.size(); ++i) {
    if (is_high_surrogate(units[i])) {
      if (i + 1 >= units.size() || !is_low_surrogate(units[i + 1])) return false;
      ++i;
    } else if (is_low_surrogate(units[i])) {
      return false;
    }
  }
  return true;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::u16string encode_utf16(std::u32string_view text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // The reverse of the pairing above: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
      // give D83D and lower ten bits 0x200 give DE00.
      out += static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 | ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  static constexpr char32_t kSingles[] = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                          0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t s : kSingles) {
    if (c == s) return true;
  }
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A);
}

}  // namespace tavrel::fuzz
