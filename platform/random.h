#pragma once
// The system's random number generator.

#include <cstddef>

#include "base/result.h"

namespace tavrel {

class Random {
 public:
  Random() = default;
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;
  virtual ~Random() = default;

  // Fills the buffer with random bytes from the system's preferred generator
  // (BCryptGenRandom); the error's code is the status the system gave.
  [[nodiscard]] virtual OsStatus fill(unsigned char* buffer, size_t size) = 0;
};

}  // namespace tavrel
