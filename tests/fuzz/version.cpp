// Version names and current.txt: the value against a reference reading, the
// version-name rule against a reference, and the comparison a strict order
// (irreflexive, antisymmetric, transitive, with transitive equality) that
// agrees with the numbers' order once trailing zeros go.
#include "launcher/version.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "tests/fuzz/check.h"
#include "tests/fuzz/reference.h"

namespace tavrel::fuzz {
namespace {

using Numbers = std::vector<uint64_t>;

// White space goes from both ends first and byte order marks from the front after it, so white
// space behind a mark stays: EF BB BF 20 31 reads as " 1". Bytes that don't decode as strict UTF-8
// give no value at all.
std::optional<std::string> reference_value(std::string_view bytes) {
  const std::optional<std::u32string> decoded = decode_utf8_strict(bytes);
  if (!decoded) return std::nullopt;
  // The view points into decoded, and the loops below shrink only the view, so decoded has to live
  // until encode_utf8 has run.
  std::u32string_view text = *decoded;
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
  // Text made only of white space or marks counts as no value, not as an empty one.
  if (text.empty()) return std::nullopt;
  return encode_utf8(text);
}

// Works on the digits as text, so the range is settled before anything is converted. An empty part
// is refused, which is what rules out "1..2", ".1" and "1.".
std::optional<uint64_t> reference_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
  constexpr std::string_view kLargest = "18446744073709551615";
  // With leading zeros gone, a longer number is a larger one, and two of the same length order as
  // text just as they do as numbers. 18446744073709551616 has the 20 digits of kLargest but sorts
  // after it, so it is refused.
  if (part.size() > kLargest.size() || (part.size() == kLargest.size() && part > kLargest)) {
    return std::nullopt;
  }
  uint64_t value = 0;
  // The result code can be ignored: the part is one or more digits and within range by now.
  std::from_chars(part.data(), part.data() + part.size(), value);
  return value;
}

// Cuts at each dot and gives up at the first bad part. Success therefore means at least one
// number, since an empty name already fails on its first part.
std::optional<Numbers> reference_parse(std::string_view name) {
  Numbers numbers;
  for (;;) {
    const size_t dot = name.find('.');
    // Without a dot, npos as the length takes the whole rest, which is then the last part.
    const std::optional<uint64_t> number = reference_number(name.substr(0, dot));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    if (dot == std::string_view::npos) return numbers;
    name.remove_prefix(dot + 1);
  }
}

// Takes a copy, so the caller's numbers keep their length. {1, 2, 0} becomes {1, 2}, and {0}
// becomes empty.
Numbers without_trailing_zeros(Numbers numbers) {
  while (!numbers.empty() && numbers.back() == 0) numbers.pop_back();
  return numbers;
}

bool reference_newer(const Numbers& a, const Numbers& b) {
  // Vectors compare element by element, and a proper prefix is the smaller one: {1, 2} < {1, 2,
  // 1}, so 1.2.1 is newer than 1.2.
  return without_trailing_zeros(b) < without_trailing_zeros(a);
}

bool same_version(const Numbers& a, const Numbers& b) {
  return !is_newer_version(a, b) && !is_newer_version(b, a);
}

}  // namespace

// Uses the same bytes twice: whole, as the content of current.txt, and then cut at line feeds into
// version names.
int version(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(current_version_value(bytes) == reference_value(bytes),
        "current.txt's value as the reference reads it");

  // Each line of the input is a name; the valid ones are compared pairwise
  // and in threes.
  std::vector<Numbers> versions;
  std::string_view rest = bytes;
  // Six names at most, which bounds the nested loops below to 216 triples.
  for (int line = 0; line < 6; ++line) {
    const size_t end = rest.find('\n');
    const std::string_view name = rest.substr(0, end);
    const std::optional<Numbers> parsed = parse_version_name(name);
    // Compares refusals as well as numbers: both sides must give nullopt for the same names.
    check(parsed == reference_parse(name), "the version-name rule as the reference reads it");
    if (parsed) versions.push_back(*parsed);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  for (const Numbers& a : versions) {
    check(!is_newer_version(a, a), "no version is newer than itself");
    const Numbers padded = pad_version_numbers(a, a.size() + 2);
    // The size comes first, so that && stops before a short result is indexed at a.size() + 1.
    check(padded.size() == a.size() + 2 && std::equal(a.begin(), a.end(), padded.begin()) &&
              padded[a.size()] == 0 && padded[a.size() + 1] == 0,
          "padding appends zeros only");
    check(pad_version_numbers(a, 0) == a, "padding never shortens");
    check(same_version(a, padded), "trailing zeros change no version");
    for (const Numbers& b : versions) {
      check(is_newer_version(a, b) == reference_newer(a, b),
            "the comparison agrees with the numbers' order without trailing zeros");
      check(!(is_newer_version(a, b) && is_newer_version(b, a)), "the order is antisymmetric");
      for (const Numbers& c : versions) {
        if (is_newer_version(a, b) && is_newer_version(b, c)) {
          check(is_newer_version(a, c), "the order is transitive");
        }
        // Two versions are the same when neither is newer, so this has to be checked apart from
        // the order's own transitivity.
        if (same_version(a, b) && same_version(b, c)) {
          check(same_version(a, c), "equal versions are equal transitively");
        }
      }
    }
  }
  return 0;
}

}  // namespace tavrel::fuzz
