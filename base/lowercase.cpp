/*
 * Decodes UTF-8 into code points, maps each one through a sorted table and encodes the result as
 * UTF-8 again. Capital sigma is handled before the table look-up, because its form depends on its
 * neighbours, which is_final_sigma classifies by binary search in range tables. The neighbours are
 * read from the decoded input, not from the output built so far.
 */
#include "base/lowercase.h"

#include <algorithm>

#include "base/casemap.h"
#include "base/text.h"

namespace tavrel {
namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

bool in_ranges(const casemap::CodeRange* ranges, size_t count, char32_t c) {
  const casemap::CodeRange* end = ranges + count;
  // Finds the first range that starts after c, so only the range before it can hold c. When there
  // is none before it, c lies below the whole table or the table is empty.
  const auto* it = std::upper_bound(
      ranges, end, c, [](char32_t value, const casemap::CodeRange& r) { return value < r.first; });
  return it != ranges && c <= (it - 1)->last;
}

bool is_cased(char32_t c) { return in_ranges(casemap::kCased, casemap::kCasedCount, c); }
bool is_case_ignorable(char32_t c) {
  return in_ranges(casemap::kCaseIgnorable, casemap::kCaseIgnorableCount, c);
}

// The final-sigma context: a cased letter before (case-ignorable characters
// between allowed) and none after.
bool is_final_sigma(std::u32string_view text, size_t at) {
  bool cased_before = false;
  for (size_t i = at; i-- > 0;) {
    // The ignorable test comes first, so a character that is in both tables is skipped and does
    // not decide the context.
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
  const std::u32string points = code_points_from_utf8(text);
  std::u32string out;
  out.reserve(points.size());
  const casemap::LowerEntry* begin = casemap::kLower;
  const casemap::LowerEntry* end = begin + casemap::kLowerCount;
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (c == kCapitalSigma && is_final_sigma(points, i)) {
      out += kFinalSigma;
      continue;
    }
    const auto* it = std::lower_bound(
        begin, end, c, [](const casemap::LowerEntry& e, char32_t value) { return e.from < value; });
    // lower_bound gives the first entry not below c, which may belong to a later character, so the
    // match is checked before its mapping is used.
    if (it != end && it->from == c) {
      out.append(it->to, it->count);
    } else {
      out += c;
    }
  }
  return utf8_from_code_points(out);
}

}  // namespace tavrel
