#include "base/lowercase.h"

#include <algorithm>
#include <vector>

#include "base/casemap.h"
#include "base/text.h"

namespace tavrel {
namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

bool in_ranges(const casemap::CodeRange* ranges, size_t count, char32_t c) {
  const casemap::CodeRange* end = ranges + count;
  const auto* it = std::upper_bound(
      ranges, end, c, [](char32_t value, const casemap::CodeRange& r) { return value < r.first; });
  return it != ranges && c <= (it - 1)->last;
}

bool is_cased(char32_t c) { return in_ranges(casemap::kCased, casemap::kCasedCount, c); }
bool is_case_ignorable(char32_t c) {
  return in_ranges(casemap::kCaseIgnorable, casemap::kCaseIgnorableCount, c);
}

// The code points of UTF-16 text; unpaired surrogates were already replaced.
std::vector<char32_t> code_points(std::u16string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// The final-sigma context: a cased letter before (case-ignorable characters
// between allowed) and none after.
bool is_final_sigma(const std::vector<char32_t>& text, size_t at) {
  bool cased_before = false;
  for (size_t i = at; i-- > 0;) {
    if (is_case_ignorable(text[i])) continue;
    cased_before = is_cased(text[i]);
    break;
  }
  if (!cased_before) return false;
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (is_case_ignorable(text[i])) continue;
    return !is_cased(text[i]);
  }
  return true;
}

}  // namespace

std::string lowercase(std::string_view text) {
  const std::vector<char32_t> points = code_points(utf16_from_utf8(text));
  std::u16string out;
  out.reserve(points.size());
  const casemap::LowerEntry* begin = casemap::kLower;
  const casemap::LowerEntry* end = begin + casemap::kLowerCount;
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (c == kCapitalSigma && is_final_sigma(points, i)) {
      append_utf16(out, kFinalSigma);
      continue;
    }
    const auto* it = std::lower_bound(
        begin, end, c, [](const casemap::LowerEntry& e, char32_t value) { return e.from < value; });
    if (it != end && it->from == c) {
      for (unsigned k = 0; k < it->count; ++k) append_utf16(out, it->to[k]);
    } else {
      append_utf16(out, c);
    }
  }
  return utf8_from_utf16(out);
}

}  // namespace tavrel
