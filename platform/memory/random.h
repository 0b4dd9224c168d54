#pragma once
// Random bytes that tests can foresee: each draw gives the bytes of a counter,
// so every draw differs. Failures on demand.

#include <cstdint>
#include <mutex>

#include "platform/memory/faults.h"
#include "platform/random.h"

namespace tavrel::memory {

enum class RandomOp { kFill };

class MemoryRandom final : public Random {
 public:
  OsStatus fill(unsigned char* buffer, size_t size) override {
    std::lock_guard lock(mutex_);
    ++draws_;
    if (auto error = faults.take(RandomOp::kFill)) return os_failure(*error);
    // Draw n gives n, n+1, n+2, ... (mod 256) from the first byte on.
    for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<unsigned char>(draws_ + i);
    return {};
  }

  int draws() const {
    std::lock_guard lock(mutex_);
    return draws_;
  }

  Faults<RandomOp> faults;

 private:
  mutable std::mutex mutex_;
  int draws_ = 0;
};

}  // namespace tavrel::memory
