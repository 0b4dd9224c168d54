#pragma once
// Time: the precise system time, local time and sleeping.

#include <cstdint>

namespace tavrel {

// Local date and time, as SYSTEMTIME gives it.
struct LocalTime {
  int year = 1601;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// 100-ns units from 1601-01-01 to 1970-01-01.
inline constexpr uint64_t kUnixEpochFiletime = 116444736000000000ull;
// 100-ns units in one second.
inline constexpr uint64_t kFiletimeTicksPerSecond = 10'000'000;

// Whole Unix milliseconds of a FILETIME value, 0 at or before 1970. The
// value is read as signed: a clock set before 1601 counts as before 1970.
inline uint64_t unix_millis_from_filetime(uint64_t filetime) {
  if (static_cast<int64_t>(filetime) < static_cast<int64_t>(kUnixEpochFiletime)) return 0;
  const uint64_t since = filetime - kUnixEpochFiletime;
  return since / kFiletimeTicksPerSecond * 1000 + since % kFiletimeTicksPerSecond / 10'000;
}

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  // The precise system time (GetSystemTimePreciseAsFileTime), 100-ns units
  // since 1601.
  virtual uint64_t now_filetime() = 0;
  // The local date and time now (GetLocalTime).
  virtual LocalTime local_now() = 0;
  // Sleeps this thread (Sleep).
  virtual void sleep_ms(uint32_t milliseconds) = 0;

  // Milliseconds on a monotonic clock from some fixed start, for waits that
  // a change of the system time must not cut short or draw out.
  virtual uint64_t steady_ms() = 0;
};

}  // namespace tavrel
