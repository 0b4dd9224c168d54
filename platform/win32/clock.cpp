/*
 * Answers the clock calls from Windows: wall time as a UTC count or as local fields, a blocking
 * sleep, and a steady count for measuring spans.
 */
#include "platform/win32/clock.h"

#include <windows.h>

#include <chrono>

namespace tavrel::win32 {

uint64_t Win32Clock::now_filetime() {
  FILETIME now = {};
  GetSystemTimePreciseAsFileTime(&now);
  // Widened before the shift so the high half survives: high 1, low 5 gives 4294967301.
  return (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

LocalTime Win32Clock::local_now() {
  SYSTEMTIME t = {};
  GetLocalTime(&t);
  return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

void Win32Clock::sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

uint64_t Win32Clock::steady_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace tavrel::win32
