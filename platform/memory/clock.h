#pragma once
// A clock that tests move by hand; sleeping moves it on at once.

#include <atomic>
#include <functional>

#include "platform/clock.h"

namespace tavrel::memory {

class MemoryClock final : public Clock {
 public:
  uint64_t now_filetime() override { return now_.load(); }
  LocalTime local_now() override { return local; }
  void sleep_ms(uint32_t milliseconds) override {
    sleeps_.fetch_add(1);
    slept_ms_.fetch_add(milliseconds);
    now_.fetch_add(uint64_t{milliseconds} * 10000);
    steady_.fetch_add(milliseconds);
    if (on_sleep) on_sleep(milliseconds);
  }
  uint64_t steady_ms() override {
    steady_reads_.fetch_add(1);
    return steady_.load();
  }

  void set_now(uint64_t filetime) { now_.store(filetime); }
  void set_unix_ms(uint64_t unix_ms) { now_.store(kUnixEpochFiletime + unix_ms * 10000); }
  void advance_ms(uint64_t milliseconds) {
    now_.fetch_add(milliseconds * 10000);
    steady_.fetch_add(milliseconds);
  }
  // Moves the system time alone, as a change of the clock would; the steady
  // clock stays.
  void jump_ms(int64_t milliseconds) {
    now_.fetch_add(static_cast<uint64_t>(milliseconds) * 10000);
  }
  int steady_reads() const { return steady_reads_.load(); }
  int sleeps() const { return sleeps_.load(); }
  uint64_t slept_ms() const { return slept_ms_.load(); }

  LocalTime local{2026, 12, 21, 9, 5, 7};
  // Runs on every sleep, on the sleeping thread (e.g. to request a stop).
  std::function<void(uint32_t)> on_sleep;

 private:
  std::atomic<uint64_t> now_{kUnixEpochFiletime + 1'790'000'000'000ull * 10000};
  std::atomic<int> sleeps_{0};
  std::atomic<uint64_t> slept_ms_{0};
  std::atomic<uint64_t> steady_{1'000'000};
  std::atomic<int> steady_reads_{0};
};

}  // namespace tavrel::memory
