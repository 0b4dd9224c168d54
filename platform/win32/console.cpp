/*
 * Writes text to a standard stream, choosing on each call between UTF-16 for a console and raw
 * bytes for anything else.
 */
#include "platform/win32/console.h"

#include <windows.h>

#include <string>

#include "platform/win32/error.h"

namespace tavrel::win32 {

void write_standard(StandardStream stream, std::string_view text) {
  const HANDLE handle =
      GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  // Succeeds only on a console handle, so the result picks the path; the mode itself goes unused.
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide_text = wide(text);
    WriteConsoleW(handle, wide_text.data(), static_cast<DWORD>(wide_text.size()), &written,
                  /*reserved=*/nullptr);
    return;
  }
  // One write may take only part: 4 of 10 bytes leaves 6 for the next pass.
  while (!text.empty()) {
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written,
                   /*overlapped=*/nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

}  // namespace tavrel::win32
