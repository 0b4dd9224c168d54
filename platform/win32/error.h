#pragma once
// OS errors as text, made once where the failing call was made.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::win32 {

// "<system message> (os error <code>)".
std::string os_error_text(uint32_t code);

// The failed call's error, read now: call right after the failing call.
OsError last_os_error();

// An OsError for a known code.
OsError os_error(uint32_t code);

// A call's BOOL result as a status: the failure's error read at once.
OsStatus status_of(BOOL ok);

// UTF-8 text to NUL-terminated UTF-16 for a W function.
std::wstring wide(std::string_view text);

// A path for a W function: an absolute drive path in its extended-length
// form ("\\?\X:\..."), so that its length is no limit; others as they are.
std::wstring wide_path(std::string_view path);

// UTF-16 from the system to UTF-8 text (unpaired surrogates become U+FFFD).
std::string narrow(std::wstring_view text);

// Text from a NUL-terminated UTF-16 string given by the system.
std::string string_from_wide_ptr(const wchar_t* text);

}  // namespace tavrel::win32
