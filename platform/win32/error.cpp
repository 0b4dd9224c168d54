/*
 * Turns Windows error codes into OsError values with readable text, and converts strings between
 * UTF-8 and the UTF-16 of W functions. A failed call goes through `last_os_error` to `os_error`,
 * which has `os_error_text` ask the system for the message.
 */
#include "platform/win32/error.h"

#include "base/text.h"
#include "platform/longpath.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kNtStatusBit = 0x10000000;
constexpr DWORD kMessageUnits = 2048;

}  // namespace

std::string os_error_text(uint32_t code) {
  DWORD looked_up = code;
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE ntdll = nullptr;
  // A code with this bit is looked up in ntdll's messages without it: 0xD0000022 is looked up as
  // 0xC0000022, while the text is still built with the full code. Without the module, the system's
  // messages are tried with the full code.
  if ((code & kNtStatusBit) != 0) {
    ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr) {
      looked_up = code & ~kNtStatusBit;
      flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
    }
  }
  wchar_t buffer[kMessageUnits] = {};
  const DWORD units = FormatMessageW(flags, ntdll, looked_up, /*language=*/0, buffer, kMessageUnits,
                                     /*arguments=*/nullptr);
  if (units == 0) return os_error_text_unknown(looked_up, code, GetLastError());
  const std::u16string_view message(reinterpret_cast<const char16_t*>(buffer), units);
  if (!is_valid_utf16(message)) return os_error_text_invalid(looked_up, code);
  return os_error_text_from(code, message);
}

OsError last_os_error() {
  // Read before the text is built, as the calls made for that can overwrite the thread's last
  // error.
  const DWORD code = GetLastError();
  return os_error(code);
}

OsError os_error(uint32_t code) { return OsError{code, os_error_text(code)}; }

OsStatus status_of(BOOL ok) {
  if (!ok) return os_failure(last_os_error());
  return {};
}

std::wstring wide(std::string_view text) {
  const std::u16string units = utf16_from_utf8(text);
  return std::wstring(units.begin(), units.end());
}

std::wstring wide_path(std::string_view path) { return wide(extended_length_path(path)); }

std::string narrow(std::wstring_view text) {
  return utf8_from_utf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string string_from_wide_ptr(const wchar_t* text) {
  return tavrel::string_from_wide_ptr(reinterpret_cast<const char16_t*>(text));
}

}  // namespace tavrel::win32
