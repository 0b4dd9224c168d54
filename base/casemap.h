#pragma once
// The generated tables behind `lowercase` (base/casemap.cpp, made by
// tools/gen-casemap from the Unicode data files).

#include <cstddef>

namespace tavrel::casemap {

inline constexpr size_t kMaxLower = 2;

// One character's full lower-case mapping (unconditional), sorted by `from`.
struct LowerEntry {
  char32_t from;
  unsigned char count;
  char32_t to[kMaxLower];
};

// An inclusive range of code points, sorted and not overlapping.
struct CodeRange {
  char32_t first;
  char32_t last;
};

extern const LowerEntry kLower[];
extern const size_t kLowerCount;
extern const CodeRange kCased[];
extern const size_t kCasedCount;
extern const CodeRange kCaseIgnorable[];
extern const size_t kCaseIgnorableCount;

}  // namespace tavrel::casemap
