#include "platform/win32/environment.h"

#include <windows.h>

#include "platform/win32/error.h"

namespace tavrel::win32 {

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

}  // namespace tavrel::win32
