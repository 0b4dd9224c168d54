#include "platform/win32/clock.h"

#include <windows.h>

namespace tavrel::win32 {

uint64_t Win32Clock::now_filetime() {
  FILETIME now = {};
  GetSystemTimePreciseAsFileTime(&now);
  return (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

LocalTime Win32Clock::local_now() {
  SYSTEMTIME t = {};
  GetLocalTime(&t);
  return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

void Win32Clock::sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace tavrel::win32
