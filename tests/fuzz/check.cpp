/*
 * Reports a broken invariant and ends the run, and turns raw fuzz bytes into UTF-16 units.
 */
#include "tests/fuzz/check.h"

#include <cstdio>
#include <cstdlib>

namespace tavrel::fuzz {

const char* current_input = nullptr;

void fail(std::string_view invariant) {
  std::fprintf(stderr, "broken invariant: %.*s\n", static_cast<int>(invariant.size()),
               invariant.data());
  if (current_input != nullptr) std::fprintf(stderr, "input: %s\n", current_input);
  std::fflush(stderr);
  std::abort();
}

std::u16string units_from_bytes(const uint8_t* data, size_t size) {
  std::u16string units;
  units.reserve(size / 2);
  // Bytes 41 00 3D give the one unit 0x0041; the third byte has no partner.
  for (size_t i = 0; i + 1 < size; i += 2) {
    units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  return units;
}

}  // namespace tavrel::fuzz
