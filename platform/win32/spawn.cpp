#include "platform/win32/spawn.h"

#include <windows.h>

#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kLongestPath = 32768;

}  // namespace

OsResult<std::string> Win32Spawn::own_program_path() {
  for (DWORD units = MAX_PATH;; units *= 2) {
    std::vector<wchar_t> buffer(units, L'\0');
    const DWORD got = GetModuleFileNameW(/*module=*/nullptr, buffer.data(), units);
    if (got == 0) return os_failure(last_os_error());
    if (got < units) return narrow(std::wstring_view(buffer.data(), got));
    // Cut short: try a larger buffer, up to the longest path there is.
    if (units >= kLongestPath) return os_failure(os_error(ERROR_INSUFFICIENT_BUFFER));
  }
}

std::u16string Win32Spawn::command_line() {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(line));
}

OsResult<uint32_t> Win32Spawn::run_and_wait(const std::string& program,
                                            const std::u16string& command_line) {
  std::wstring line(command_line.begin(), command_line.end());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Inheriting handles passes the launcher's standard streams on when they
  // are redirected; no new console is made.
  if (!CreateProcessW(wide(program).c_str(), line.data(), /*process_attributes=*/nullptr,
                      /*thread_attributes=*/nullptr, /*inherit_handles=*/TRUE, /*flags=*/0,
                      /*environment=*/nullptr, /*current_folder=*/nullptr, &startup, &process)) {
    return os_failure(last_os_error());
  }
  KernelHandle thread(process.hThread);
  KernelHandle child(process.hProcess);
  if (WaitForSingleObject(child.get(), INFINITE) == WAIT_FAILED) {
    return os_failure(last_os_error());
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(child.get(), &code)) return os_failure(last_os_error());
  return static_cast<uint32_t>(code);
}

}  // namespace tavrel::win32
