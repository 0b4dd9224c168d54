#pragma once
// What the fuzz entry points share: each takes one input and stops the run
// at the first broken invariant, so that libFuzzer keeps the input and the
// replay names the file that broke it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::fuzz {

// The file being replayed, named in a failure message; null under libFuzzer.
extern const char* current_input;

// Writes what broke (and the replayed file) to standard error and aborts.
[[noreturn]] void fail(std::string_view invariant);

inline void check(bool holds, std::string_view invariant) {
  if (!holds) fail(invariant);
}

// The bytes as little-endian UTF-16 units; an odd last byte is dropped.
std::u16string units_from_bytes(const uint8_t* data, size_t size);

// One entry point per rule. Each returns 0, as libFuzzer asks.
int title(const uint8_t* data, size_t size);
int sddl(const uint8_t* data, size_t size);
int version(const uint8_t* data, size_t size);
int commandline(const uint8_t* data, size_t size);
int utf(const uint8_t* data, size_t size);

}  // namespace tavrel::fuzz
