// tavrel-printer-setup: installs, checks, stops and removes the Tavrel
// printer and its print service.
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

#include "platform/win32/error.h"
#include "platform/win32/platform.h"
#include "printer_setup/setup.h"

namespace {

// The bytes as they are: Unicode to a console, UTF-8 to anything else (the
// C runtime's text mode would turn the line feed into CR LF).
void write_stream(tavrel::Stream stream, std::string_view bytes) {
  const HANDLE handle =
      GetStdHandle(stream == tavrel::Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring text = tavrel::win32::wide(bytes);
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written,
                  /*reserved=*/nullptr);
    return;
  }
  while (!bytes.empty()) {
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   /*overlapped=*/nullptr) ||
        written == 0) {
      return;  // nowhere else to say it
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace

int wmain() {
  // First of all; setup_main restricts again through the platform, where
  // tests see it.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  try {
    tavrel::Platform platform = tavrel::win32::platform();
    return tavrel::setup_main(platform, write_stream);
  } catch (const std::exception& caught) {
    write_stream(tavrel::Stream::kError, std::string(caught.what()) + "\n");
    return 1;
  }
}
