/*
 * Reads one string value from the machine-wide registry hive and returns it as narrow text, or
 * none on any failure.
 */
#include "platform/win32/registry.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32/error.h"

namespace tavrel::win32 {
namespace {

// Room for 1023 UTF-16 units and the NUL; a longer value makes the read fail rather than come back
// cut.
constexpr DWORD kValueBytes = 2048;  // with its NUL

}  // namespace

std::optional<std::string> Win32Registry::machine_string(const std::string& subkey,
                                                         const std::string& value) {
  std::vector<wchar_t> buffer(kValueBytes / sizeof(wchar_t), L'\0');
  DWORD size = kValueBytes;
  // RRF_SUBKEY_WOW6464KEY: the 64-bit view, whatever this program's bitness.
  const LSTATUS status =
      RegGetValueW(HKEY_LOCAL_MACHINE, wide(subkey).c_str(), wide(value).c_str(),
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, /*type=*/nullptr, buffer.data(), &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // The size comes back in bytes, NUL included: "abc" gives 8 bytes, so 4 units, which the cut
  // below makes 3.
  const size_t units = std::min<size_t>(size / sizeof(wchar_t), buffer.size());
  std::wstring_view text(buffer.data(), units);
  text = text.substr(0, text.find(L'\0'));
  return narrow(text);
}

}  // namespace tavrel::win32
