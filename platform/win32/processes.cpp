#include "platform/win32/processes.h"

// <tlhelp32.h> needs <windows.h> first.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kImagePathUnits = 1024;
constexpr UINT kSystemDirUnits = 260;
constexpr DWORD kProgramPathMaxUnits = 32768;

}  // namespace

std::optional<std::string> Win32Processes::image_path(uint32_t pid) {
  KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, /*inherit=*/FALSE, pid));
  if (!process) return std::nullopt;
  wchar_t buffer[kImagePathUnits] = {};
  DWORD size = kImagePathUnits;
  if (!QueryFullProcessImageNameW(process.get(), /*flags=Win32 form*/ 0, buffer, &size)) {
    return std::nullopt;
  }
  return narrow(std::wstring_view(buffer, size));
}

std::string Win32Processes::system_dir() {
  wchar_t buffer[kSystemDirUnits] = {};
  const UINT units = GetSystemDirectoryW(buffer, kSystemDirUnits);
  if (units == 0 || units > kSystemDirUnits) return {};
  return narrow(std::wstring_view(buffer, units));
}

uint32_t Win32Processes::current_pid() { return GetCurrentProcessId(); }

std::optional<std::string> Win32Processes::current_program_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (buffer.size() <= kProgramPathMaxUnits) {
    const DWORD units =
        GetModuleFileNameW(/*module=*/nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (units == 0) return std::nullopt;
    if (units < buffer.size()) return narrow(std::wstring_view(buffer.data(), units));
    buffer.resize(buffer.size() * 2);  // the path was cut short
  }
  return std::nullopt;
}

std::optional<uint32_t> Win32Processes::parent_pid(uint32_t pid) {
  // The snapshot call gives INVALID_HANDLE_VALUE on failure, as files do.
  FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, /*process=*/0));
  if (!snapshot) return std::nullopt;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == pid) return entry.th32ParentProcessID;
  }
  return std::nullopt;
}

}  // namespace tavrel::win32
