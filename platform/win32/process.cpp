/*
 * Answers questions about the running process and narrows where it loads DLLs from.
 */
#include "platform/win32/process.h"

#include <windows.h>

#include <vector>

#include "platform/win32/error.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kLongestPath = 32768;

}  // namespace

OsResult<std::string> Win32ThisProcess::program_path() {
  // Sizes double from 260 units: 520, 1040 and so on up to 33280, the first to reach kLongestPath
  // and so the last one tried.
  for (DWORD units = MAX_PATH;; units *= 2) {
    std::vector<wchar_t> buffer(units, L'\0');
    const DWORD got = GetModuleFileNameW(/*module=*/nullptr, buffer.data(), units);
    if (got == 0) return os_failure(last_os_error());
    // A full buffer means the path was cut; a smaller count excludes the terminator.
    if (got < units) return narrow(std::wstring_view(buffer.data(), got));
    // Cut short: try a larger buffer, up to the longest path there is.
    if (units >= kLongestPath) return os_failure(os_error(ERROR_INSUFFICIENT_BUFFER));
  }
}

std::u16string Win32ThisProcess::command_line() {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  // wchar_t is 16 bits on Windows, so the units are copied unconverted.
  return std::u16string(reinterpret_cast<const char16_t*>(line));
}

void Win32ThisProcess::restrict_dll_search() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

uint32_t Win32ThisProcess::current_pid() { return GetCurrentProcessId(); }

}  // namespace tavrel::win32
