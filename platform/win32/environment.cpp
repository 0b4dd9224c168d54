#include "platform/win32/environment.h"

#include <windows.h>

#include "platform/win32/error.h"

namespace tavrel::win32 {
namespace {

constexpr UINT kSystemDirUnits = 260;

}  // namespace

std::optional<std::string> Win32Environment::variable(const std::string& name) {
  const std::wstring wide_name = wide(name);
  std::wstring value(64, L'\0');
  while (true) {
    // A set but empty variable also gives 0; only the error tells it apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD got =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (got == 0) {
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
      return std::string();
    }
    if (got < value.size()) {
      value.resize(got);
      return narrow(value);
    }
    value.resize(got);  // `got` counts the NUL when the buffer was too small
  }
}

std::string Win32Environment::system_dir() {
  wchar_t buffer[kSystemDirUnits] = {};
  const UINT units = GetSystemDirectoryW(buffer, kSystemDirUnits);
  if (units == 0 || units > kSystemDirUnits) return {};
  return narrow(std::wstring_view(buffer, units));
}

}  // namespace tavrel::win32
